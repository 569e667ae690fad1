#pragma once

#include "twk/common/environment.h"

#include <string>

namespace twk::common {

// The backend API: TWK_API_BASE_URL, else defaultApiBaseUrl().
std::string apiBaseUrl();
// The session service: TWK_SESSION_BASE_URL, else the backend API's address.
std::string sessionBaseUrl();

// The system's store of trusted roots, where INSTALL_CERT and the host's
// certificate installation put the root: TWK_TRUST_DIR, else
// kDefaultTrustDir; and the command that refreshes it: TWK_TRUST_REFRESH,
// else kDefaultTrustRefresh.
std::string trustDirectory();
std::string trustRefreshCommand();

// The build's default for TWK_API_BASE_URL (CMake's TWK_DEFAULT_API_BASE_URL).
const char* defaultApiBaseUrl();

}  // namespace twk::common
