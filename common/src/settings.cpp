/*
 * Resolves each setting from an environment variable, or from a built-in default when the lookup
 * gives null.
 */
#include "twk/common/settings.h"

#include "env.h"

namespace twk::common {

using detail::variable;

const char* defaultApiBaseUrl() { return TWK_DEFAULT_API_BASE_URL; }

std::string apiBaseUrl() {
  const char* value = variable(kEnvApiBaseUrl);
  return value ? value : defaultApiBaseUrl();
}

std::string sessionBaseUrl() {
  const char* value = variable(kEnvSessionBaseUrl);
  // Falls back through apiBaseUrl(), so overriding the API address moves this one too.
  return value ? value : apiBaseUrl();
}

std::string trustDirectory() {
  const char* value = variable(kEnvTrustDir);
  return value ? value : kDefaultTrustDir;
}

std::string trustRefreshCommand() {
  const char* value = variable(kEnvTrustRefresh);
  return value ? value : kDefaultTrustRefresh;
}

}  // namespace twk::common
