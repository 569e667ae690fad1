#include "twk/testing/test_pki.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace twk::testing {
namespace {

std::unique_ptr<X509, decltype(&X509_free)> parse(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())),
                                                BIO_free);
  return {PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free};
}

// Whether `leafPem` verifies for `host` as a TLS server under `ca` alone.
bool verifies(const TestCa& ca, const std::string& leafPem, const std::string& host) {
  const auto root = parse(ca.certPem());
  const auto leaf = parse(leafPem);
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  X509_STORE_add_cert(store.get(), root.get());
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                      X509_STORE_CTX_free);
  X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), nullptr);
  X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
  X509_VERIFY_PARAM_set1_host(X509_STORE_CTX_get0_param(ctx.get()), host.c_str(), 0);
  return X509_verify_cert(ctx.get()) == 1;
}

std::string subjectLine(const std::string& pem) {
  char* text = X509_NAME_oneline(X509_get_subject_name(parse(pem).get()), nullptr, 0);
  std::string line(text);
  OPENSSL_free(text);
  return line;
}

TEST(TestPki, LeavesVerifyForTheirNamesUnderTheirCaOnly) {
  const TestCa ca("Test CA");
  const TestCa other("Test CA");  // the same name is not the same authority
  const TestLeaf leaf = ca.issueServer({"one.test", "two.test"});
  const struct {
    const char* name;
    const TestCa& ca;
    std::string host;
    bool verifies;
  } cases[] = {
      {"first name", ca, "one.test", true},
      {"further name", ca, "two.test", true},
      {"name not in the certificate", ca, "three.test", false},
      {"sub-domain of a name", ca, "www.one.test", false},
      {"another CA", other, "one.test", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verifies(c.ca, leaf.certPem, c.host), c.verifies) << c.name;
  }
  EXPECT_EQ(X509_check_ca(parse(ca.certPem()).get()), 1);
  EXPECT_EQ(X509_check_ca(parse(leaf.certPem).get()), 0);
}

TEST(TestPki, ChainIsTheLeafThenTheCaAndTheKeyIsTheLeafs) {
  const TestCa ca("Test CA");
  const TestLeaf leaf = ca.issueServer({"site.test"});
  EXPECT_EQ(leaf.chainPem, leaf.certPem + ca.certPem());
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(leaf.keyPem.data(), int(leaf.keyPem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  ASSERT_TRUE(key);
  EXPECT_EQ(X509_check_private_key(parse(leaf.certPem).get(), key.get()), 1);
  EXPECT_NE(X509_check_private_key(parse(ca.certPem()).get(), key.get()), 1);
  EXPECT_EQ(leaf.keyPem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  EXPECT_THROW(ca.issueServer({}), std::invalid_argument);
}

TEST(TestPki, SubjectsAreKeptInOrder) {
  const struct {
    const char* name;
    Subject subject;
    std::string line;
  } cases[] = {
      {"common name", {{"CN", "Tarnwick"}}, "/CN=Tarnwick"},
      {"several entries", {{"O", "Example"}, {"CN", "Other Root"}}, "/O=Example/CN=Other Root"},
      {"beyond ASCII", {{"CN", "Zo\xc3\xab"}}, "/CN=Zo\\xC3\\xAB"},
      {"no name at all", {}, ""},
  };
  for (const auto& c : cases) {
    const TestCa ca(c.subject);
    EXPECT_EQ(subjectLine(ca.certPem()), c.line) << c.name;
    // Self-signed: issuer and subject agree.
    const auto cert = parse(ca.certPem());
    EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(cert.get()), X509_get_subject_name(cert.get())), 0)
        << c.name;
  }
}

TEST(TestPki, DerIsThePemsCertificateAndEveryCaIsFresh) {
  const TestCa ca("Test CA");
  const auto der = ca.certDer();
  const unsigned char* p = der.data();
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, long(der.size())),
                                                   X509_free);
  ASSERT_TRUE(cert);
  EXPECT_EQ(p, der.data() + der.size());
  EXPECT_EQ(X509_cmp(cert.get(), parse(ca.certPem()).get()), 0);

  const TestCa again("Test CA");
  EXPECT_NE(again.certPem(), ca.certPem());
  EXPECT_NE(again.keyPem(), ca.keyPem());
  EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(cert.get()),
                             X509_get0_serialNumber(parse(again.certPem()).get())),
            0);
}

TEST(TestPki, WithCrLfEndsEveryLineWithCrLf) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"no line end", "no line end"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(withCrLf(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace twk::testing
