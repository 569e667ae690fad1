#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cert/lru_map.h"
#include "cert/openssl_ptr.h"
#include "cert/root_ca.h"

namespace twk::agent {

// True for names we are willing to put into a certificate: DNS labels or an IP literal.
bool isCertifiableHost(const std::string& host);

// Issues leaves signed by one root for one key pair. What every leaf carries besides its name
// is built once, so a leaf costs little more than its signature. Thread-safe.
class LeafMinter {
 public:
  LeafMinter(const RootCa& root, EVP_PKEY* leafKey);

  // Throws std::invalid_argument when host cannot be certified.
  X509Ptr mint(const std::string& host) const;

 private:
  const RootCa& root_;
  EVP_PKEY* leafKey_;
  std::vector<std::unique_ptr<X509_EXTENSION, OpensslDeleter>> fixed_;
};

// Issues a leaf for host, signed by root, carrying leafKey's public half.
X509Ptr mintLeafCertificate(const RootCa& root, EVP_PKEY* leafKey, const std::string& host);

// Leaves for intercepted hosts, minted once per host and kept in a bounded LRU. All leaves
// share one key pair made at start and never written anywhere: minting is then one signature,
// not a key generation, and one server context presents them all, each connection being given
// its host's leaf once the ClientHello has named it.
class LeafCache {
 public:
  static constexpr std::size_t kDefaultCapacity = 2048;

  LeafCache(const RootCa& root, int minTlsVersion, std::size_t capacity = kDefaultCapacity);

  // Makes ctx present this cache's leaves: the leaf key and the root as chain, and a certificate
  // callback that sets the leaf of the name the client asked for (its SNI), else of the
  // connection's fallback name. ctx must not outlive the cache.
  void serveFrom(SSL_CTX* ctx);
  // The name presented to a client that names none or an uncertifiable one (the CONNECT host or
  // the redirected name); host must outlive the handshake, or be cleared with nullptr.
  static void setFallbackName(SSL* ssl, const std::string* host);

  // host's leaf (shared, counted); nullptr when host cannot be certified.
  X509Ptr leafFor(const std::string& host);
  // Sets host's leaf on a connection of a context served from this cache.
  bool present(SSL* ssl, const std::string& host);

  // A server context of its own presenting host's leaf, made once per host: for servers that
  // switch contexts by name. nullptr when host cannot be certified.
  std::shared_ptr<SSL_CTX> contextFor(const std::string& host);

  // Applies the settings every server-side context shares (also used for the initial context).
  static void configureServerContext(SSL_CTX* ctx, int minTlsVersion);

  std::size_t size() const;
  std::size_t mintCount() const;

 private:
  struct Entry {
    X509Ptr leaf;
    std::shared_ptr<SSL_CTX> context;  // made by the first contextFor
  };

  // The entry for an already lower-cased, certifiable host, minted when missing.
  Entry& entryFor(const std::string& host, std::unique_lock<std::mutex>& lock);

  const RootCa& root_;
  int minTlsVersion_;
  PkeyPtr leafKey_;
  LeafMinter minter_;
  mutable std::mutex mutex_;
  LruMap<Entry> entries_;
  std::size_t mints_ = 0;
};

}  // namespace twk::agent
