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

// The build's default for TWK_API_BASE_URL.
const char* defaultApiBaseUrl();

}  // namespace twk::common
