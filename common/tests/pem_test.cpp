#include "twk/common/pem.h"

#include "twk/testing/test_pki.h"

#include <gtest/gtest.h>

namespace twk::common {
namespace {

// A fresh self-signed certificate, so the test carries no key.
std::vector<std::uint8_t> makeCertificateDer() {
  return twk::testing::TestCa("Tarnwick").certDer();
}

using twk::testing::withCrLf;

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
