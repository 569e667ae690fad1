#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <openssl/x509.h>

#include "cert/lru_map.h"
#include "proxy/proxy_context.h"

namespace twk::agent::transparent {

// The names a site's certificate covers, learnt with a TLS handshake of the agent's own to the
// address a client was going to, with the server name the client gave. The certificate is not
// verified: the client does that itself; the names only tell which sites a browser would reach
// over the connection. Kept per name and address for a while, at most kCapacity of them.
// Thread-safe.
class CertificateProbe {
 public:
  static constexpr std::size_t kCapacity = 4096;
  static constexpr auto kKeepFor = std::chrono::minutes(10);

  explicit CertificateProbe(int minTlsVersion);

  // The names (see certificateNames); nothing when no handshake completed in time.
  boost::asio::awaitable<std::optional<std::vector<std::string>>> namesFor(
      const std::string& name, const boost::asio::ip::tcp::endpoint& site, ProxyContext& ctx);

 private:
  struct Kept {
    std::vector<std::string> names;
    std::chrono::steady_clock::time_point until;
  };

  boost::asio::ssl::context context_;
  std::mutex mutex_;
  LruMap<Kept> kept_{kCapacity};
};

// A certificate's DNS names and IP addresses, and its subject's common names, which some
// clients still take for a DNS name.
std::vector<std::string> certificateNames(X509* certificate);

}  // namespace twk::agent::transparent
