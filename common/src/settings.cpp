#include "twk/common/settings.h"

#include <cstdlib>

namespace twk::common {
namespace {

// Set and not empty: an empty variable means "not set", as in the README.
const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

const char* defaultApiBaseUrl() { return TWK_DEFAULT_API_BASE_URL; }

std::string apiBaseUrl() {
  const char* value = variable(kEnvApiBaseUrl);
  return value ? value : defaultApiBaseUrl();
}

std::string sessionBaseUrl() {
  const char* value = variable(kEnvSessionBaseUrl);
  return value ? value : apiBaseUrl();
}

}  // namespace twk::common
