#pragma once

#include <filesystem>
#include <string>

#include "cert/openssl_ptr.h"

namespace twk::agent {

inline constexpr const char* kRootCertFileName = "Tarnwick-ca-cert.pem";
inline constexpr const char* kRootKeyFileName = "Tarnwick-ca-key.pem";
inline constexpr const char* kRootCommonName = "Tarnwick";

struct RootCa {
  PkeyPtr key;
  X509Ptr cert;
};

// Returns the root kept in confdir, creating it (and confdir) when absent. An existing
// certificate is never replaced: the user has installed and trusted it. Throws on failure.
RootCa loadOrCreateRootCa(const std::filesystem::path& confdir);

// A fresh self-signed root; exposed for tests and the benchmark.
X509Ptr makeRootCertificate(EVP_PKEY* key);

}  // namespace twk::agent
