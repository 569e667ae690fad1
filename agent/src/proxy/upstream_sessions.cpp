#include "proxy/upstream_sessions.h"

namespace twk::agent {
namespace {

// Where an SSL object keeps the cache and the key its sessions belong to.
struct SessionTag {
  UpstreamSessions* cache;
  std::string key;
};

void freeTag(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<SessionTag*>(ptr);
}

int tagIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, freeTag);
  return index;
}

}  // namespace

UpstreamSessions::UpstreamSessions(std::size_t capacity) : sessions_(capacity) {}

void UpstreamSessions::attach(SSL_CTX* ctx) {
  tagIndex();
  // Sessions live here, keyed by destination; OpenSSL's own cache would key them by nothing
  // a client can look up.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(ctx, onNewSession);
}

void UpstreamSessions::prepare(SSL* ssl, const std::string& key) {
  SSL_set_ex_data(ssl, tagIndex(), new SessionTag{this, key});
  SessionPtr session;
  {
    std::lock_guard lock(mutex_);
    if (auto* kept = sessions_.find(key)) session = *kept;
  }
  if (session) SSL_set_session(ssl, session.get());
}

int UpstreamSessions::onNewSession(SSL* ssl, SSL_SESSION* session) {
  auto* tag = static_cast<SessionTag*>(SSL_get_ex_data(ssl, tagIndex()));
  if (!tag || !SSL_SESSION_is_resumable(session)) return 0;
  // A copy: OpenSSL marks the connection's own session unusable when the connection is
  // dropped without a close_notify, which is how most of ours end.
  if (SSL_SESSION* copy = SSL_SESSION_dup(session)) tag->cache->store(tag->key, copy);
  return 0;
}

void UpstreamSessions::store(const std::string& key, SSL_SESSION* session) {
  SessionPtr owned(session, SSL_SESSION_free);
  std::lock_guard lock(mutex_);
  sessions_.put(key, std::move(owned));
}

std::size_t UpstreamSessions::size() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

}  // namespace twk::agent
