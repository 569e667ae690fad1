#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include <openssl/ssl.h>

#include "cert/lru_map.h"

namespace twk::agent {

// TLS sessions the upstreams gave us, per host and port, so that the next connection to a
// server resumes instead of running a full handshake. A session is only ever offered to the
// host and port it was made with, whose certificate and name were verified then; OpenSSL
// takes the verification result over from the session. Thread-safe; bounded, oldest out.
class UpstreamSessions {
 public:
  static constexpr std::size_t kDefaultCapacity = 1024;

  explicit UpstreamSessions(std::size_t capacity = kDefaultCapacity);

  // Makes ctx hand its new client sessions to this cache (ctx must outlive no cache).
  void attach(SSL_CTX* ctx);
  // Offers the session kept for key, if any, and marks ssl so its new sessions are kept
  // under key.
  void prepare(SSL* ssl, const std::string& key);

  std::size_t size() const;

 private:
  static int onNewSession(SSL* ssl, SSL_SESSION* session);
  void store(const std::string& key, SSL_SESSION* session);

  using SessionPtr = std::shared_ptr<SSL_SESSION>;
  mutable std::mutex mutex_;
  LruMap<SessionPtr> sessions_;
};

}  // namespace twk::agent
