// The error value that every operation which can fail returns.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace rifcat {

struct Error {
  enum class Kind {
    kSection,  // one section could not be decoded; the run goes on
    kRead,     // the input could not be read; the run stops, status 1
    kWrite,    // standard output could not be written; the run stops
  };
  Kind kind;
  std::string message;
  // The errno behind a failure to read or write, or 0: a front end that
  // raises its own kind of error for each (Python's OSError) needs it.
  int errnum = 0;
};

// Empty on success.
using Result = std::optional<Error>;

// The description of error number `err` in lower case, such as "no such
// file or directory", fixed whatever the locale. Numbers without a
// description (0, 41, 58 and 133 or more, or negative ones) come back as
// "errno N".
std::string errnoText(int err);

inline Result sectionError(std::string message) {
  return Error{Error::Kind::kSection, std::move(message)};
}

}  // namespace rifcat
