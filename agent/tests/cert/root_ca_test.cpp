#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cert/root_ca.h"
#include "support/agent_fixture.h"

namespace twk::agent {
namespace {

TEST(RootCa, CreatesOnceThenLoadsTheSameRoot) {
  test::TempDir dir;
  const auto confdir = dir.path() / "nested" / "certs";
  RootCa first = loadOrCreateRootCa(confdir);
  const std::string pem = test::readText(confdir / kRootCertFileName);
  RootCa second = loadOrCreateRootCa(confdir);
  EXPECT_EQ(X509_cmp(first.cert.get(), second.cert.get()), 0);
  EXPECT_EQ(test::readText(confdir / kRootCertFileName), pem);
  EXPECT_EQ(EVP_PKEY_eq(first.key.get(), second.key.get()), 1);

  struct stat st {};
  ASSERT_EQ(::stat((confdir / kRootKeyFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary files are left beside the root.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(confdir)) (void)e, ++entries;
  EXPECT_EQ(entries, 2);
}

TEST(RootCa, KeepsACertificateWhoseKeyWentMissing) {
  test::TempDir dir;
  loadOrCreateRootCa(dir.path());
  const std::string pem = test::readText(dir.path() / kRootCertFileName);
  std::filesystem::remove(dir.path() / kRootKeyFileName);
  EXPECT_THROW(loadOrCreateRootCa(dir.path()), std::runtime_error);
  EXPECT_EQ(test::readText(dir.path() / kRootCertFileName), pem)
      << "an installed root is never replaced";
}

TEST(RootCa, FinishesAnInterruptedCreationWithTheKeptKey) {
  test::TempDir dir;
  RootCa first = loadOrCreateRootCa(dir.path());
  std::filesystem::remove(dir.path() / kRootCertFileName);
  RootCa again = loadOrCreateRootCa(dir.path());
  EXPECT_EQ(EVP_PKEY_eq(first.key.get(), again.key.get()), 1);
  EXPECT_EQ(X509_check_private_key(again.cert.get(), again.key.get()), 1);
}

}  // namespace
}  // namespace twk::agent
