/*
 * Builds the report's one-line texts: a fixed prefix, the caller's text and a newline.
 */
#include "rifcat/report.h"

namespace rifcat {
namespace {

std::string line(std::string_view head, std::string_view rest) {
  std::string text;
  text.reserve(head.size() + rest.size() + 1);
  text += head;
  // Copied unescaped, so a line feed inside a name or message splits the line.
  text += rest;
  text += '\n';
  return text;
}

}  // namespace

std::string reportHeader(std::string_view name) {
  return line("== SECTION ", name);
}

std::string reportFailure(std::string_view message) {
  return line("Error decoding RIF section: ", message);
}

std::string reportReadFailure(std::string_view message) {
  return line("Error reading RIF file: ", message);
}

}  // namespace rifcat
