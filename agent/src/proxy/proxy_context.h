#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include <boost/asio/ssl/context.hpp>

#include "app/settings.h"
#include "cert/leaf_cache.h"
#include "cert/root_ca.h"
#include "cli/options.h"
#include "events/decision_log.h"
#include "events/event_writer.h"
#include "filter/policy.h"
#include "net/host_resolver.h"
#include "net/upstream_mark.h"
#include "proxy/heap_release.h"
#include "proxy/idle_connections.h"
#include "proxy/ignore_hosts.h"
#include "proxy/upstream_sessions.h"

namespace twk::agent {

// Limits of the engine; each bounds what one misbehaving peer can hold.
inline constexpr std::size_t kHeaderLimit = 64 * 1024;      // request or response head
inline constexpr std::size_t kRelayBufferSize = 64 * 1024;  // body bytes in flight per direction
// Client connections at once. At the cap the longest-idle keep-alive connection is closed to
// admit a new one, so idle connections never lock new clients out.
inline constexpr int kMaxConnections = 8192;
// Descriptors kept back from the cap for the listeners, the IPC socket, files and backend calls.
inline constexpr int kReservedDescriptors = 64;
inline constexpr auto kClientIdleTimeout = std::chrono::seconds(120);  // between requests
inline constexpr auto kIoTimeout = std::chrono::seconds(60);  // one read or write in a body
inline constexpr auto kHandshakeTimeout = std::chrono::seconds(15);
inline constexpr auto kConnectTimeout = std::chrono::seconds(15);
// The upstream's head after our request. Long polls wait minutes by design; this is longer
// than browsers wait (300 s in Chromium and Firefox), so theirs decides, as it would direct.
inline constexpr auto kResponseTimeout = std::chrono::seconds(330);
// A response under way (server-sent events, a long poll's body) may be quiet for as long as
// this before it is cut: the 5 minutes a browser gives a silent response of its own.
inline constexpr auto kStreamIdleTimeout = std::chrono::minutes(5);
inline constexpr auto kTunnelIdleTimeout = std::chrono::minutes(10);

// What every connection shares. Lives as long as the engine; its parts are thread-safe.
struct ProxyContext {
  ProxyContext(const Options& options, const Settings& settings, const RootCa& root,
               EventWriter& events);

  Options options;
  IgnoreHosts ignoreHosts;
  LeafCache leaves;
  boost::asio::ssl::context serverBase;
  boost::asio::ssl::context upstreamClient;
  UpstreamSessions upstreamSessions;  // resumes TLS with servers seen before
  HostResolver resolver;
  UpstreamMark upstreamMark;  // on every socket towards a site or a service
  PolicyHolder policy;
  EventWriter& events;
  // When the session ends (Unix seconds), for the block page; none without an end.
  std::optional<std::int64_t> sessionEndsAt;
  // What was not plainly let through, for the daemon's decision record.
  DecisionLog decisions{events};
  // Counts a client connection out. After a burst, freed memory goes back to the system:
  // glibc would otherwise keep it in its per-thread arenas for good.
  void connectionEnded();
  HeapRelease heap;  // attached to the engine threads by the program

  // Counts a client refused at the connection cap; logs the count at most once a second, so
  // a flood of clients cannot flood the log.
  void noteRefusalAtCap();

  std::atomic<int> activeConnections{0};
  std::atomic<long> refusalsUnlogged{0};
  std::atomic<std::int64_t> lastRefusalLogMs{-1'000'000};
  std::atomic<int> endedSinceTrim{0};
  std::atomic<std::int64_t> lastTrimMs{0};
  int maxConnections = kMaxConnections;
  IdleConnections idle;
  std::chrono::milliseconds responseTimeout = kResponseTimeout;
  // How long a client's request body may pause.
  std::chrono::milliseconds bodyTimeout = kIoTimeout;
  std::chrono::milliseconds clientIdleTimeout = kClientIdleTimeout;
  // How long an upstream's response body may pause.
  std::chrono::milliseconds streamIdleTimeout = kStreamIdleTimeout;
};

// Counts a client connection in for as long as it lives. Over the cap a new client is still
// served when an idle connection makes way for it; the count settles again as soon as that one
// has closed.
class ConnectionAdmission {
 public:
  explicit ConnectionAdmission(ProxyContext& ctx)
      : ctx_(ctx),
        refused_(++ctx.activeConnections > ctx.maxConnections && !ctx.idle.closeLongestIdle()) {}
  ~ConnectionAdmission() { ctx_.connectionEnded(); }
  ConnectionAdmission(const ConnectionAdmission&) = delete;
  ConnectionAdmission& operator=(const ConnectionAdmission&) = delete;

  // No room: the client is to be told so, or closed, and nothing more.
  bool refused() const { return refused_; }

 private:
  ProxyContext& ctx_;
  bool refused_;
};

// The cap that fits a descriptor limit: a client connection can hold two (client and upstream).
int connectionCapFor(std::uint64_t descriptorLimit);

// Orders the key-exchange groups a client context offers (as the system's TLS configuration
// set them) fastest first, X25519 then P-256, adding none. The first is the one a ClientHello
// carries a key share for, and P-384, which some system policies put first, costs some twenty
// times as much per handshake.
void preferFastKeyExchange(SSL_CTX* clientCtx);

// The client context used for upstream TLS and the backend calls: verified against the given
// bundle or the system trust store.
void configureUpstreamContext(boost::asio::ssl::context& ctx, const std::string& caFile,
                              int minTlsVersion);

}  // namespace twk::agent
