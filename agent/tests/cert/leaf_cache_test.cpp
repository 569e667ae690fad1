#include <gtest/gtest.h>

#include <ctime>
#include <set>

#include <openssl/core_names.h>
#include <openssl/x509v3.h>

#include "cert/leaf_cache.h"
#include "support/memory_tls.h"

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

// The names a certificate's subjectAltName carries, DNS names as text and addresses as
// their bytes' count (4 or 16).
std::vector<std::string> altNames(X509* cert) {
  std::vector<std::string> out;
  auto* names =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    if (name->type == GEN_DNS) {
      out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                       static_cast<std::size_t>(ASN1_STRING_length(name->d.dNSName)));
    } else if (name->type == GEN_IPADD) {
      out.push_back("ip/" + std::to_string(ASN1_STRING_length(name->d.iPAddress)));
    }
  }
  GENERAL_NAMES_free(names);
  return out;
}

bool isCritical(X509* cert, int nid) {
  const int at = X509_get_ext_by_NID(cert, nid, -1);
  return at >= 0 && X509_EXTENSION_get_critical(X509_get_ext(cert, at)) == 1;
}

std::string keyText(EVP_PKEY* key, const char* param) {
  char text[64] = {};
  std::size_t len = 0;
  if (EVP_PKEY_get_utf8_string_param(key, param, text, sizeof text, &len) != 1) return {};
  return text;
}

// A leaf as a browser gets it: its DER, decoded anew.
X509Ptr asReceived(X509* leaf) {
  unsigned char* der = nullptr;
  const int len = i2d_X509(leaf, &der);
  const unsigned char* p = der;
  X509Ptr back(d2i_X509(nullptr, &p, len));
  OPENSSL_free(der);
  return back;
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

// What browsers check of a leaf under a root the user installed: an end entity for exactly
// its name, for server authentication, signed with SHA-256, a named P-256 key, within the
// validity limits (Apple's 825 days, and the public CAs' 398 that others apply), and a serial
// of its own.
TEST(LeafCertificate, CarriesWhatBrowsersRequire) {
  RootCa root = freshRoot();
  PkeyPtr key = generateP256Key();
  std::set<std::string> serials;
  const struct {
    std::string host;
    std::vector<std::string> names;
  } cases[] = {
      {"example.com", {"example.com"}},
      {"a-b.c_d.example.org", {"a-b.c_d.example.org"}},
      {std::string(70, 'x') + ".example", {std::string(70, 'x') + ".example"}},  // CN cut at 64
      {"192.0.2.7", {"ip/4"}},
      {"2001:db8::1", {"ip/16"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    const X509Ptr leaf = asReceived(mintLeafCertificate(root, key.get(), c.host).get());
    ASSERT_TRUE(leaf);
    EXPECT_TRUE(verifiesUnder(leaf.get(), root.cert.get(), c.host));
    EXPECT_EQ(X509_get_version(leaf.get()), X509_VERSION_3);
    EXPECT_EQ(altNames(leaf.get()), c.names);
    EXPECT_EQ(X509_check_ca(leaf.get()), 0);
    EXPECT_TRUE(isCritical(leaf.get(), NID_basic_constraints));
    EXPECT_TRUE(isCritical(leaf.get(), NID_key_usage));
    EXPECT_EQ(X509_get_key_usage(leaf.get()), static_cast<std::uint32_t>(KU_DIGITAL_SIGNATURE));
    EXPECT_EQ(X509_get_extended_key_usage(leaf.get()), static_cast<std::uint32_t>(XKU_SSL_SERVER));
    ASSERT_NE(X509_get0_authority_key_id(leaf.get()), nullptr);
    EXPECT_EQ(ASN1_OCTET_STRING_cmp(X509_get0_authority_key_id(leaf.get()),
                                    X509_get0_subject_key_id(root.cert.get())),
              0);
    EXPECT_EQ(X509_check_issued(root.cert.get(), leaf.get()), X509_V_OK);
    EXPECT_EQ(X509_get_signature_nid(leaf.get()), NID_ecdsa_with_SHA256);
    EVP_PKEY* pub = X509_get0_pubkey(leaf.get());
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(keyText(pub, OSSL_PKEY_PARAM_GROUP_NAME), "prime256v1");
    EXPECT_EQ(keyText(pub, OSSL_PKEY_PARAM_EC_ENCODING), "named_curve");
    EXPECT_EQ(EVP_PKEY_eq(pub, key.get()), 1);
    int days = 0, seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(leaf.get()),
                             X509_get0_notAfter(leaf.get())),
              1);
    EXPECT_LE(days, 398);
    EXPECT_LT(X509_cmp_current_time(X509_get0_notBefore(leaf.get())), 0);
    EXPECT_GT(X509_cmp_current_time(X509_get0_notAfter(leaf.get())), 0);
    const ASN1_INTEGER* serial = X509_get0_serialNumber(leaf.get());
    EXPECT_EQ(ASN1_STRING_type(serial), V_ASN1_INTEGER) << "positive";
    EXPECT_LE(ASN1_STRING_length(serial), 20);
    serials.insert(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                               static_cast<std::size_t>(ASN1_STRING_length(serial))));
  }
  EXPECT_EQ(serials.size(), std::size(cases));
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

// One handshake over memory BIOs between a client trusting root only and a connection of
// serverCtx; the names of the leaf the client accepted, none when the handshake failed.
std::vector<std::string> acceptedNames(SSL_CTX* serverCtx, X509* root, int tlsVersion,
                                       const char* sni, const std::string* fallback,
                                       const std::string& expected) {
  SslCtxPtr clientCtx(SSL_CTX_new(TLS_client_method()));
  X509_STORE_add_cert(SSL_CTX_get_cert_store(clientCtx.get()), root);
  SSL_CTX_set_verify(clientCtx.get(), SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_min_proto_version(clientCtx.get(), tlsVersion);
  SSL_CTX_set_max_proto_version(clientCtx.get(), tlsVersion);
  SSL* client = SSL_new(clientCtx.get());
  SSL* server = SSL_new(serverCtx);
  if (sni) SSL_set_tlsext_host_name(client, sni);
  SSL_set1_host(client, expected.c_str());
  LeafCache::setFallbackName(server, fallback);
  const bool done = test::handshakeInMemory(client, server);
  std::vector<std::string> names;
  if (done) {
    names = altNames(SSL_get0_peer_certificate(client));
    // The root goes with the leaf, for clients that want the whole chain.
    EXPECT_EQ(sk_X509_num(SSL_get_peer_cert_chain(client)), 2);
  }
  SSL_free(client);
  SSL_free(server);
  return names;
}

TEST(LeafCache, OneContextPresentsEachNameItsOwnLeaf) {
  RootCa root = freshRoot();
  LeafCache cache(root, TLS1_2_VERSION);
  SslCtxPtr served(SSL_CTX_new(TLS_server_method()));
  LeafCache::configureServerContext(served.get(), TLS1_2_VERSION);
  cache.serveFrom(served.get());
  const std::string connectHost = "connect.test";
  using Names = std::vector<std::string>;
  const struct {
    const char* sni;
    const std::string* fallback;
    std::string expected;
    Names names;
  } cases[] = {
      {"a.test", &connectHost, "a.test", Names{"a.test"}},
      {"B.Test", &connectHost, "b.test", Names{"b.test"}},
      // A fully qualified name is the same site as the name without its dot.
      {"a.test.", &connectHost, "a.test", Names{"a.test"}},
      // No name, or one no certificate can carry: the name the connection was made for.
      {nullptr, &connectHost, "connect.test", Names{"connect.test"}},
      {"bad name", &connectHost, "connect.test", Names{"connect.test"}},
      {"a.test", nullptr, "a.test", Names{"a.test"}},
      // Nothing to present: the handshake fails rather than show another site's leaf.
      {nullptr, nullptr, "connect.test", Names{}},
  };
  for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.sni ? c.sni : "(no SNI)") + " TLS " + std::to_string(version));
      EXPECT_EQ(
          acceptedNames(served.get(), root.cert.get(), version, c.sni, c.fallback, c.expected),
          c.names);
    }
  }
  EXPECT_EQ(cache.mintCount(), 3u) << "a leaf is minted once per name";
  // A stranger's root does not vouch for our leaves.
  RootCa stranger = freshRoot();
  EXPECT_EQ(acceptedNames(served.get(), stranger.cert.get(), TLS1_3_VERSION, "a.test", &connectHost,
                          "a.test"),
            Names{});
}

TEST(LeafCache, AllLeavesOfARunShareOneKeyThatIsNotTheRoots) {
  RootCa root = freshRoot();
  LeafCache cache(root, TLS1_2_VERSION);
  X509Ptr a = cache.leafFor("a.test");
  X509Ptr b = cache.leafFor("b.test");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(cache.leafFor("A.test").get(), a.get());
  EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(a.get()), X509_get0_pubkey(b.get())), 1);
  EXPECT_NE(EVP_PKEY_eq(X509_get0_pubkey(a.get()), root.key.get()), 1);
  LeafCache another(root, TLS1_2_VERSION);
  EXPECT_NE(
      EVP_PKEY_eq(X509_get0_pubkey(another.leafFor("a.test").get()), X509_get0_pubkey(a.get())), 1)
      << "each run makes its own";
  EXPECT_EQ(cache.leafFor("bad name"), nullptr);
}

}  // namespace
}  // namespace twk::agent
