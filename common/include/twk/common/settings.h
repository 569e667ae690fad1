#pragma once

#include <string>

namespace twk::common {

inline constexpr char kEnvApiBaseUrl[] = "TWK_API_BASE_URL";
inline constexpr char kEnvSessionBaseUrl[] = "TWK_SESSION_BASE_URL";

// The backend API: TWK_API_BASE_URL, else the build's default
// (http://127.0.0.1:8787 unless configured otherwise).
std::string apiBaseUrl();
// The session service: TWK_SESSION_BASE_URL, else the backend API's address.
std::string sessionBaseUrl();

// The system's store of trusted roots, where INSTALL_CERT and the host's
// certificate installation put the root: TWK_TRUST_DIR, else
// /usr/local/share/ca-certificates; and the command that refreshes it:
// TWK_TRUST_REFRESH, else update-ca-certificates.
std::string trustDirectory();
std::string trustRefreshCommand();

// The build's default for TWK_API_BASE_URL.
const char* defaultApiBaseUrl();

}  // namespace twk::common
