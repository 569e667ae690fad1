#include "twk/common/pem.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace twk::common {
namespace {

// A small self-signed certificate, made here so the test carries no key.
std::vector<std::uint8_t> makeCertificateDer() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Tarnwick"), -1, -1, 0);
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  X509_set_pubkey(cert, key);
  X509_sign(cert, key, EVP_sha256());
  unsigned char* out = nullptr;
  const int len = i2d_X509(cert, &out);
  std::vector<std::uint8_t> der(out, out + len);
  OPENSSL_free(out);
  X509_free(cert);
  EVP_PKEY_free(key);
  return der;
}

std::string withCrLf(std::string text) {
  for (auto p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 2))
    text.insert(p, "\r");
  return text;
}

TEST(Pem, OneCertificateInAnyLineEndingAndNothingElse) {
  const auto der = makeCertificateDer();
  const auto pem = pemFromDer(der);
  const auto body = pem.substr(pem.find('\n') + 1, pem.rfind("-----END") - pem.find('\n') - 1);
  const struct {
    std::string name;
    std::string text;
    bool accepted;
  } cases[] = {
      {"LF", pem, true},
      // The daemon used to refuse what the host accepted.
      {"CR LF", withCrLf(pem), true},
      {"surrounding blank lines", "\n\n" + pem + "\n  \n", true},
      {"body without markers", body, true},
      {"two certificates", pem + pem, false},
      {"a character outside Base64", pem.substr(0, 40) + "*" + pem.substr(41), false},
      {"cut short", pem.substr(0, pem.size() / 2) + "\n-----END CERTIFICATE-----\n", false},
      {"bytes after the certificate", pemFromDer([&] {
         auto more = der;
         more.push_back(0);
         return more;
       }()),
       false},
      {"empty", "", false},
      {"markers only", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n", false},
  };
  for (const auto& c : cases) {
    const auto decoded = certificateDerFromPem(c.text);
    EXPECT_EQ(decoded.has_value(), c.accepted) << c.name;
    if (decoded && c.accepted) {
      EXPECT_EQ(*decoded, der) << c.name;
    }
  }
}

TEST(Pem, WritesSixtyFourCharacterLines) {
  const auto pem = pemFromDer(makeCertificateDer());
  std::size_t start = 0;
  for (auto lf = pem.find('\n'); lf != std::string::npos; lf = pem.find('\n', start)) {
    EXPECT_LE(lf - start, 64u);
    start = lf + 1;
  }
  EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
  EXPECT_EQ(pem.substr(pem.size() - 26), "-----END CERTIFICATE-----\n");
}

}  // namespace
}  // namespace twk::common
