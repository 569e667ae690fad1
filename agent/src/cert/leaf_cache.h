#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "cert/lru_map.h"
#include "cert/openssl_ptr.h"
#include "cert/root_ca.h"

namespace twk::agent {

// True for names we are willing to put into a certificate: DNS labels or an IP literal.
bool isCertifiableHost(const std::string& host);

// Issues a leaf for host, signed by root, carrying leafKey's public half.
X509Ptr mintLeafCertificate(const RootCa& root, EVP_PKEY* leafKey, const std::string& host);

// Server contexts for intercepted hosts, minted once per host and kept in a bounded LRU.
// All leaves share one key pair made at start: minting is then one signature, not a key
// generation, which keeps first connections to a new host fast.
class LeafCache {
 public:
  static constexpr std::size_t kDefaultCapacity = 2048;

  LeafCache(const RootCa& root, int minTlsVersion, std::size_t capacity = kDefaultCapacity);

  // The context presenting host's leaf; nullptr when host cannot be certified.
  std::shared_ptr<SSL_CTX> contextFor(const std::string& host);

  // Applies the settings every server-side context shares (also used for the initial context).
  static void configureServerContext(SSL_CTX* ctx, int minTlsVersion);

  std::size_t size() const;
  std::size_t mintCount() const;

 private:
  std::shared_ptr<SSL_CTX> mint(const std::string& host);

  const RootCa& root_;
  int minTlsVersion_;
  PkeyPtr leafKey_;
  mutable std::mutex mutex_;
  LruMap<std::shared_ptr<SSL_CTX>> contexts_;
  std::size_t mints_ = 0;
};

}  // namespace twk::agent
