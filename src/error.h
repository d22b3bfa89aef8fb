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
};

// Empty on success.
using Result = std::optional<Error>;

inline Result sectionError(std::string message) {
  return Error{Error::Kind::kSection, std::move(message)};
}

}  // namespace rifcat
