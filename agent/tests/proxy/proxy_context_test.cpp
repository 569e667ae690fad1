#include <gtest/gtest.h>

#include <string>

#include <boost/asio/ssl/context.hpp>

#include "cert/leaf_cache.h"
#include "proxy/proxy_context.h"
#include "support/memory_tls.h"

namespace twk::agent {
namespace {

// The group a client configured with `groups` (as a system policy may) and then given our
// preference agrees on with a server that takes `serverGroups`; 0 when they agree on none.
int negotiatedGroup(const char* groups, const char* serverGroups) {
  RootCa root;
  root.key = generateP256Key();
  root.cert = makeRootCertificate(root.key.get());
  LeafCache leaves(root, TLS1_2_VERSION);
  SslCtxPtr serverCtx(SSL_CTX_new(TLS_server_method()));
  LeafCache::configureServerContext(serverCtx.get(), TLS1_2_VERSION);
  leaves.serveFrom(serverCtx.get());
  EXPECT_EQ(SSL_CTX_set1_groups_list(serverCtx.get(), serverGroups), 1);
  boost::asio::ssl::context client(boost::asio::ssl::context::tls_client);
  EXPECT_EQ(SSL_CTX_set1_groups_list(client.native_handle(), groups), 1);
  preferFastKeyExchange(client.native_handle());
  SSL* c = SSL_new(client.native_handle());
  SSL* s = SSL_new(serverCtx.get());
  SSL_set_tlsext_host_name(c, "site.test");
  const int group = test::handshakeInMemory(c, s) ? SSL_get_negotiated_group(c) : 0;
  SSL_free(c);
  SSL_free(s);
  return group;
}

TEST(PreferFastKeyExchange, TakesTheFastestGroupTheSystemAllowsAndAddsNone) {
  const char* kAll = "X25519:P-256:P-384:P-521";
  const struct {
    const char* configured;
    const char* server;
    int expected;
  } cases[] = {
      // A policy that puts P-384 first would have every handshake pay for it.
      {"P-384:P-521:P-256:X25519", kAll, NID_X25519},
      {"P-384:P-256", kAll, NID_X9_62_prime256v1},
      {"P-384", kAll, NID_secp384r1},
      {"X25519:P-256", kAll, NID_X25519},
      // A site that takes only another of them still gets it, after a second flight.
      {"P-384:P-521:P-256:X25519", "P-521", NID_secp521r1},
      // Nothing the system left out is offered.
      {"P-384:P-256", "X25519", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.configured) + " against " + c.server);
    EXPECT_EQ(negotiatedGroup(c.configured, c.server), c.expected);
  }
}

}  // namespace
}  // namespace twk::agent
