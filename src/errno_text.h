// Fixed, locale-independent descriptions of Linux error numbers.
#pragma once

#include <string>

namespace rifcat {

// The description of error number `err` in lower case, such as
// "no such file or directory". Numbers without a description (0, 41, 58 and
// 133 or more, or negative ones) come back as "errno N".
std::string errnoText(int err);

}  // namespace rifcat
