#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include <boost/asio/ssl/context.hpp>

#include "app/settings.h"
#include "cert/leaf_cache.h"
#include "cert/root_ca.h"
#include "cli/options.h"
#include "events/event_writer.h"
#include "filter/policy.h"
#include "net/host_resolver.h"
#include "proxy/ignore_hosts.h"

namespace twk::agent {

// Limits of the engine; each bounds what one misbehaving peer can hold.
inline constexpr std::size_t kHeaderLimit = 64 * 1024;        // request or response head
inline constexpr std::size_t kRelayBufferSize = 16 * 1024;    // body bytes in flight per direction
inline constexpr int kMaxConnections = 8192;                  // client connections at once
inline constexpr auto kClientIdleTimeout = std::chrono::seconds(120);   // between requests
inline constexpr auto kIoTimeout = std::chrono::seconds(60);            // one read or write in a body
inline constexpr auto kHandshakeTimeout = std::chrono::seconds(15);
inline constexpr auto kConnectTimeout = std::chrono::seconds(15);
inline constexpr auto kResponseTimeout = std::chrono::seconds(60);      // upstream's head after our request
inline constexpr auto kTunnelIdleTimeout = std::chrono::minutes(10);

// What every connection shares. Lives as long as the engine; its parts are thread-safe.
struct ProxyContext {
  ProxyContext(const Options& options, const Settings& settings, const RootCa& root, EventWriter& events);

  Options options;
  IgnoreHosts ignoreHosts;
  LeafCache leaves;
  boost::asio::ssl::context serverBase;
  boost::asio::ssl::context upstreamClient;
  HostResolver resolver;
  PolicyHolder policy;
  EventWriter& events;
  std::atomic<int> activeConnections{0};
  int maxConnections = kMaxConnections;
  std::chrono::milliseconds responseTimeout = kResponseTimeout;
};

// The client context used for upstream TLS and the backend calls: verified against the given
// bundle or the system trust store.
void configureUpstreamContext(boost::asio::ssl::context& ctx, const std::string& caFile, int minTlsVersion);

}  // namespace twk::agent
