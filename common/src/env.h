#pragma once

#include <cstdlib>

namespace twk::common::detail {

// Set and not empty: an empty variable means "not set", as the README says.
inline const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace twk::common::detail
