#pragma once

#include <string_view>

namespace twk::common {

// ASCII white space and line ends (space, \t, \n, \r, \v, \f) off both ends.
std::string_view trim(std::string_view s);

}  // namespace twk::common
