/*
 * Checks the calendar functions: a date to seconds since 1970 and back, a typed date or time to
 * the span it covers, and a printed time to seconds. The two readers of text accept different
 * forms, so each has its own table, where nullopt marks a text that must be refused.
 */
#include "rifcat/calendar.h"

#include <gtest/gtest.h>

#include <optional>

namespace rifcat {
namespace {

DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return DateTime{y, mo, d, h, mi, s};
}

TEST(Calendar, SecondsAndBackAcrossTheCalendar) {
  // These sit at the edges: the second before 1970, whose count is negative, the leap day of a
  // year divisible by 400, a year's last second, and the years 1 and 9999.
  for (const DateTime& t :
       {at(1970, 1, 1), at(1969, 12, 31, 23, 59, 59), at(2000, 2, 29, 12),
        at(2024, 12, 31, 23, 59, 59), at(1, 1, 1), at(9999, 12, 31)}) {
    EXPECT_EQ(dateTimeOf(secondsOf(t)), t) << formatDateTime(t);
  }
  EXPECT_EQ(secondsOf(at(1970, 1, 2)), 86400);
  EXPECT_EQ(formatDateTime(at(2024, 2, 3, 4, 5, 6)), "2024-02-03T04:05:06");
}

TEST(Calendar, BoundsAsAPersonWritesThem) {
  const auto span = [](DateTime a, DateTime b) {
    return std::optional<TimeSpan>(TimeSpan{secondsOf(a), secondsOf(b)});
  };
  // Both ends of a span belong to it, so a day ends at 23:59:59 and `09:00` at 09:00:59, while a
  // time with seconds starts and ends on the same second.
  const struct {
    const char* text;
    std::optional<TimeSpan> want;
  } cases[] = {
      {"2025-01-05", span(at(2025, 1, 5), at(2025, 1, 5, 23, 59, 59))},
      {"jan/05/2025", span(at(2025, 1, 5), at(2025, 1, 5, 23, 59, 59))},
      {"Jan/05/2025 09:00:00", span(at(2025, 1, 5, 9), at(2025, 1, 5, 9))},
      {"2025-01-05 09:00", span(at(2025, 1, 5, 9), at(2025, 1, 5, 9, 0, 59))},
      {"2025-01-05T09:00:07",
       span(at(2025, 1, 5, 9, 0, 7), at(2025, 1, 5, 9, 0, 7))},
      {"  2024-02-29 23:59\t",
       span(at(2024, 2, 29, 23, 59), at(2024, 2, 29, 23, 59, 59))},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"2023-02-29", std::nullopt},        // not on the calendar
      {"2025-01-05 24:00", std::nullopt},  // nor on the clock
      {"2025-01-05 09:60:00", std::nullopt},
      {"2025-01-05 9:00", std::nullopt},
      {"2025-01-05  09:00", std::nullopt},
      {"2025-01-05 09", std::nullopt},
      {"jan/05 09:00:00", std::nullopt},  // no year: no one day
      {"09:00:00", std::nullopt},
      {"2025-01-05 09:00:00x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(spanOfText(c.text), c.want) << c.text;
}

TEST(Calendar, AWholeTimeAsRouterOSWritesIt) {
  // 2000 is a leap year, so `feb/29` with no year can be read. A time alone gives 10 * 3600 + 1 =
  // 36001. Unlike spanOfText, this reader refuses a time without seconds and a trailing blank.
  const struct {
    const char* text;
    std::optional<int64_t> want;
  } cases[] = {
      {"jan/02/2025 10:00:00", secondsOf(at(2025, 1, 2, 10))},
      {"2025-01-02 10:00:00", secondsOf(at(2025, 1, 2, 10))},
      {"jan/02 10:00:00", secondsOf(at(2000, 1, 2, 10))},  // as of 2000
      {"feb/29 10:00:00", secondsOf(at(2000, 2, 29, 10))},
      {"2025-01-02", secondsOf(at(2025, 1, 2))},
      {"jan/02/2025", secondsOf(at(2025, 1, 2))},
      {"10:00:01", 36001},  // since midnight
      {"2023-02-29", std::nullopt},
      {"2025-01-02 10:00", std::nullopt},
      {"10:00:00 ", std::nullopt},
      {"", std::nullopt},
      {"x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(secondsOfWritten(c.text), c.want) << c.text;
  }
}

}  // namespace
}  // namespace rifcat
