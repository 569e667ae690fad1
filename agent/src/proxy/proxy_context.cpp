#include "proxy/proxy_context.h"

#include <algorithm>
#include <stdexcept>

#include <malloc.h>

#include <openssl/ssl.h>

namespace twk::agent {

void configureUpstreamContext(boost::asio::ssl::context& ctx, const std::string& caFile,
                              int minTlsVersion) {
  SSL_CTX* native = ctx.native_handle();
  SSL_CTX_set_min_proto_version(native, minTlsVersion);
  SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  ctx.set_verify_mode(boost::asio::ssl::verify_peer);
  if (caFile.empty()) {
    ctx.set_default_verify_paths();
  } else {
    ctx.load_verify_file(caFile);
  }
  static const unsigned char kAlpn[] = "\x08http/1.1";
  SSL_CTX_set_alpn_protos(native, kAlpn, sizeof kAlpn - 1);
}

namespace {

std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void ProxyContext::noteRefusalAtCap() {
  constexpr std::int64_t kLogIntervalMs = 1000;
  ++refusalsUnlogged;
  const std::int64_t now = steadyMs();
  std::int64_t last = lastRefusalLogMs.load();
  if (now - last < kLogIntervalMs || !lastRefusalLogMs.compare_exchange_strong(last, now)) return;
  const long count = refusalsUnlogged.exchange(0);
  events.info("connection cap of " + std::to_string(maxConnections) + " reached: refused " +
              std::to_string(count) + " new client" + (count == 1 ? "" : "s") + " with 503");
}

void ProxyContext::connectionEnded() {
  // Trimming walks the heap: at most once a second while connections keep ending, and once
  // more when the last one has gone.
  constexpr int kTrimAfterEnded = 1024;
  constexpr std::int64_t kTrimIntervalMs = 1000;
  const int left = --activeConnections;
  const int ended = ++endedSinceTrim;
  if (left > 0 && ended < kTrimAfterEnded) return;
  const std::int64_t now = steadyMs();
  std::int64_t last = lastTrimMs.load();
  if (left > 0 && now - last < kTrimIntervalMs) return;
  if (!lastTrimMs.compare_exchange_strong(last, now)) return;
  endedSinceTrim = 0;
  ::malloc_trim(0);
}

int connectionCapFor(std::uint64_t descriptorLimit) {
  if (descriptorLimit <= 2 * static_cast<std::uint64_t>(kReservedDescriptors))
    return kReservedDescriptors / 2;
  return static_cast<int>(
      std::min<std::uint64_t>(kMaxConnections, (descriptorLimit - kReservedDescriptors) / 2));
}

ProxyContext::ProxyContext(const Options& opts, const Settings& settings, const RootCa& root,
                           EventWriter& ev)
    : options(opts),
      ignoreHosts(opts.ignoreHosts),
      leaves(root, opensslVersion(opts.clientMin)),
      serverBase(boost::asio::ssl::context::tls_server),
      upstreamClient(boost::asio::ssl::context::tls_client),
      resolver(settings.resolveOverrides),
      upstreamMark([&ev](std::string_view text) { ev.info(text); }),
      events(ev) {
  if (settings.maxConnections > 0)
    maxConnections = static_cast<int>(std::min<long>(settings.maxConnections, kMaxConnections));
  if (settings.upstreamTimeoutMs > 0)
    responseTimeout = std::chrono::milliseconds(settings.upstreamTimeoutMs);
  if (settings.bodyTimeoutMs > 0) bodyTimeout = std::chrono::milliseconds(settings.bodyTimeoutMs);
  if (settings.clientIdleTimeoutMs > 0)
    clientIdleTimeout = std::chrono::milliseconds(settings.clientIdleTimeoutMs);
  SSL_CTX* base = serverBase.native_handle();
  LeafCache::configureServerContext(base, opensslVersion(opts.clientMin));
  leaves.serveFrom(base);
  configureUpstreamContext(upstreamClient, settings.upstreamCaFile, opensslVersion(opts.serverMin));
  SSL_CTX_set_mode(upstreamClient.native_handle(), SSL_MODE_RELEASE_BUFFERS);
  upstreamSessions.attach(upstreamClient.native_handle());
}

}  // namespace twk::agent
