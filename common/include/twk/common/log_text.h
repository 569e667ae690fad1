#pragma once

#include <string>
#include <string_view>

namespace twk::common {

// A value from outside (a peer's text, a file's content) made safe for one
// log line: control characters and DEL become \n, \r, \t or \xHH, and a
// backslash is doubled, so the value cannot end the line or fake another.
// Bytes from 0x80 up pass unchanged (UTF-8 stays readable).
std::string escapeForLog(std::string_view value);

}  // namespace twk::common
