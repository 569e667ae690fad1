#include <gtest/gtest.h>

#include <openssl/x509v3.h>

#include "cert/leaf_cache.h"

namespace twk::agent {
namespace {

RootCa freshRoot() {
  RootCa root;
  root.key = generateP256Key();
  root.cert = makeRootCertificate(root.key.get());
  return root;
}

bool verifiesUnder(X509* leaf, X509* root, const std::string& host) {
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, root);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, leaf, nullptr);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  if (host.find(':') != std::string::npos ||
      std::isdigit(static_cast<unsigned char>(host.back()))) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
  } else {
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
  }
  bool ok = X509_verify_cert(ctx) == 1;
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  return ok;
}

TEST(LeafCertificate, VerifiesForItsHostUnderTheRoot) {
  RootCa root = freshRoot();
  PkeyPtr key = generateP256Key();
  for (const std::string host : {"example.com", "a-b.c_d.example.org", "127.0.0.1", "::1"}) {
    X509Ptr leaf = mintLeafCertificate(root, key.get(), host);
    EXPECT_TRUE(verifiesUnder(leaf.get(), root.cert.get(), host)) << host;
    EXPECT_EQ(X509_check_ca(leaf.get()), 0) << host;
  }
  X509Ptr leaf = mintLeafCertificate(root, key.get(), "example.com");
  EXPECT_FALSE(verifiesUnder(leaf.get(), root.cert.get(), "other.example.com"));
  RootCa stranger = freshRoot();
  EXPECT_FALSE(verifiesUnder(leaf.get(), stranger.cert.get(), "example.com"));
}

TEST(LeafCertificate, RefusesNamesThatAreNotHostNames) {
  for (const std::string& host : std::vector<std::string>{"", "a,DNS:evil.com", "x y", "evil.com\n",
                                                          ".lead", "a..b", std::string(300, 'a')}) {
    EXPECT_FALSE(isCertifiableHost(host)) << host;
  }
}

TEST(LeafCache, MintsOncePerHostAndEvictsTheLeastRecentlyUsed) {
  RootCa root = freshRoot();
  LeafCache cache(root, TLS1_2_VERSION, 2);
  auto a = cache.contextFor("a.test");
  auto b = cache.contextFor("b.test");
  EXPECT_EQ(cache.contextFor("A.TEST"), a) << "names are case-insensitive";
  EXPECT_EQ(cache.mintCount(), 2u);
  cache.contextFor("c.test");  // evicts b (a was used more recently)
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.contextFor("a.test"), a);
  EXPECT_EQ(cache.mintCount(), 3u);
  EXPECT_NE(cache.contextFor("b.test"), b);
  EXPECT_EQ(cache.mintCount(), 4u);
  EXPECT_EQ(cache.contextFor("bad name"), nullptr);
}

}  // namespace
}  // namespace twk::agent
