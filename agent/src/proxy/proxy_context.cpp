#include "proxy/proxy_context.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "proxy/http_message.h"

namespace twk::agent {

namespace {

// The key-exchange groups a TLS 1.3 peer may name, by their wire number.
constexpr std::pair<std::uint16_t, const char*> kGroupNames[] = {
    {0x001d, "X25519"},    {0x0017, "P-256"},     {0x0018, "P-384"},     {0x0019, "P-521"},
    {0x001e, "X448"},      {0x0100, "ffdhe2048"}, {0x0101, "ffdhe3072"}, {0x0102, "ffdhe4096"},
    {0x0103, "ffdhe6144"}, {0x0104, "ffdhe8192"},
};

const char* groupName(std::uint16_t id) {
  for (const auto& [wire, name] : kGroupNames) {
    if (wire == id) return name;
  }
  return nullptr;
}

// Reads the supported groups of the ClientHello and stops the handshake there.
int readOfferedGroups(SSL* ssl, int* alert, void* arg) {
  auto& out = *static_cast<std::vector<std::uint16_t>*>(arg);
  const unsigned char* data = nullptr;
  std::size_t len = 0;
  if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_groups, &data, &len) == 1 && len >= 2) {
    const std::size_t listLen = (std::size_t{data[0]} << 8) | data[1];
    for (std::size_t i = 2; i + 1 < len && i < listLen + 2; i += 2)
      out.push_back(static_cast<std::uint16_t>((data[i] << 8) | data[i + 1]));
  }
  *alert = SSL_AD_HANDSHAKE_FAILURE;
  return SSL_CLIENT_HELLO_ERROR;
}

// The groups a client context offers, in its order, as its ClientHello says them: the system's
// TLS configuration may have set them, and OpenSSL has no getter for a context's own list.
std::vector<std::uint16_t> offeredGroups(SSL_CTX* clientCtx) {
  std::vector<std::uint16_t> groups;
  SslCtxPtr serverCtx(SSL_CTX_new(TLS_server_method()));
  if (!serverCtx) return groups;
  SSL_CTX_set_client_hello_cb(serverCtx.get(), readOfferedGroups, &groups);
  SSL* client = SSL_new(clientCtx);
  SSL* server = SSL_new(serverCtx.get());
  BIO* clientEnd = nullptr;
  BIO* serverEnd = nullptr;
  if (client && server && BIO_new_bio_pair(&clientEnd, 0, &serverEnd, 0) == 1) {
    SSL_set_bio(client, clientEnd, clientEnd);
    SSL_set_bio(server, serverEnd, serverEnd);
    SSL_set_connect_state(client);
    SSL_set_accept_state(server);
    SSL_do_handshake(client);
    SSL_do_handshake(server);
  }
  SSL_free(client);
  SSL_free(server);
  ERR_clear_error();
  return groups;
}

}  // namespace

void preferFastKeyExchange(SSL_CTX* clientCtx) {
  const std::vector<std::uint16_t> offered = offeredGroups(clientCtx);
  std::vector<const char*> names;
  for (std::uint16_t id : offered) {
    // A group we cannot name back to OpenSSL: the list is left as the system has it.
    if (!groupName(id)) return;
    names.push_back(groupName(id));
  }
  auto rank = [](const char* name) {
    return std::string_view(name) == "X25519" ? 0 : std::string_view(name) == "P-256" ? 1 : 2;
  };
  auto ordered = names;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](const char* a, const char* b) { return rank(a) < rank(b); });
  if (ordered.empty() || ordered == names) return;
  std::string list;
  for (const char* name : ordered) list += (list.empty() ? "" : ":") + std::string(name);
  if (SSL_CTX_set1_groups_list(clientCtx, list.c_str()) != 1) ERR_clear_error();
}

void configureUpstreamContext(boost::asio::ssl::context& ctx, const std::string& caFile,
                              int minTlsVersion) {
  SSL_CTX* native = ctx.native_handle();
  preferFastKeyExchange(native);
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
  heap.release();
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
      events(ev),
      sessionEndsAt(settings.sessionEndsAt) {
  if (settings.maxConnections > 0)
    maxConnections = static_cast<int>(std::min<long>(settings.maxConnections, kMaxConnections));
  if (settings.upstreamTimeoutMs > 0)
    responseTimeout = std::chrono::milliseconds(settings.upstreamTimeoutMs);
  if (settings.bodyTimeoutMs > 0) bodyTimeout = std::chrono::milliseconds(settings.bodyTimeoutMs);
  if (settings.clientIdleTimeoutMs > 0)
    clientIdleTimeout = std::chrono::milliseconds(settings.clientIdleTimeoutMs);
  if (settings.streamIdleTimeoutMs > 0)
    streamIdleTimeout = std::chrono::milliseconds(settings.streamIdleTimeoutMs);
  SSL_CTX* base = serverBase.native_handle();
  LeafCache::configureServerContext(base, opensslVersion(opts.clientMin));
  leaves.serveFrom(base);
  configureUpstreamContext(upstreamClient, settings.upstreamCaFile, opensslVersion(opts.serverMin));
  SSL_CTX_set_mode(upstreamClient.native_handle(), SSL_MODE_RELEASE_BUFFERS);
  upstreamSessions.attach(upstreamClient.native_handle());
}

}  // namespace twk::agent
