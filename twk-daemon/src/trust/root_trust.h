#pragma once

#include "launcher/child_process.h"
#include "util/asio.h"

#include "twk/common/environment.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace twk::daemon {

// The system's store of trusted roots: a directory of PEM files and the
// command that rebuilds the system bundle from it.
struct TrustStoreSettings {
  std::filesystem::path directory = common::kDefaultTrustDir;
  std::vector<std::string> refreshCommand = {common::kDefaultTrustRefresh};

  // TWK_TRUST_DIR and TWK_TRUST_REFRESH override the defaults.
  static TrustStoreSettings fromEnvironment();
};

// The certificate's DER bytes: marker lines and line feeds removed, the rest
// strict Base64 that must hold one X.509 certificate.
std::optional<std::vector<std::uint8_t>> decodeCertificatePem(const std::string& pem);

// Adds the root as "Tarnwick.crt" and refreshes the store; 0 on success,
// else an errno or the refresh command's exit status.
Awaitable<int> trustRootCertificate(const std::vector<std::uint8_t>& der,
                                    const TrustStoreSettings& settings);

}  // namespace twk::daemon
