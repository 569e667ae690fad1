#pragma once

#include <string>
#include <string_view>

namespace twk::common {

// ASCII white space and line ends (space, \t, \n, \r, \v, \f) off both ends.
std::string_view trim(std::string_view s);

// ASCII letters in lower case, every other byte (UTF-8 included) as it is: names and tokens on
// the wire are compared this way whatever the process's locale.
std::string asciiLower(std::string_view s);
// Whether asciiLower would change s.
bool hasAsciiUpper(std::string_view s);
bool isAscii(std::string_view s);

}  // namespace twk::common
