/*
 * Checks password hashing, SHA-256 and the random token and id generators through their public
 * functions. A hash is a record of salt, digest and iteration count, and verifyPassword must
 * accept it only with the password it was made from and with all three parts intact.
 */
#include "crypto/secrets.h"

#include <gtest/gtest.h>

#include "support/test_backend.h"

#include <set>

namespace twk::devbackend {
namespace {

TEST(SecretsTest, PasswordHashVerifiesOnlyTheSamePassword) {
  const PasswordHash hash = hashPassword("correct horse");
  EXPECT_TRUE(verifyPassword("correct horse", hash));
  EXPECT_FALSE(verifyPassword("correct horsE", hash));
  EXPECT_FALSE(verifyPassword("", hash));
  EXPECT_FALSE(verifyPassword("correct horse ", hash));
}

TEST(SecretsTest, PasswordHashUsesAFreshSaltAndTheConfiguredCost) {
  const PasswordHash first = hashPassword("same");
  const PasswordHash second = hashPassword("same");
  // Hex takes two digits a byte, so the 64 digits below are a 32-byte digest.
  EXPECT_EQ(first.saltHex.size(), 2 * kSaltBytes);
  EXPECT_EQ(first.hashHex.size(), 64u);
  EXPECT_GE(first.iterations, 100000);
  EXPECT_NE(first.saltHex, second.saltHex);
  EXPECT_NE(first.hashHex, second.hashHex);
  EXPECT_EQ(first.hashHex.find("same"), std::string::npos);
}

TEST(SecretsTest, DamagedStoredHashesNeverVerify) {
  // The low cost of 1000 keeps the repeated checks quick.
  const PasswordHash good = hashPassword("pw", 1000);
  struct Case {
    const char* name;
    PasswordHash stored;
  };
  // Each case changes one thing, except "empty". Dropping one digit leaves an odd salt length,
  // dropping two a digest one byte short, and "other cost" is well formed but derives a different
  // digest.
  const Case cases[] = {
      {"odd salt", {good.saltHex.substr(1), good.hashHex, good.iterations}},
      {"non-hex salt", {"zz" + good.saltHex.substr(2), good.hashHex, good.iterations}},
      {"short hash", {good.saltHex, good.hashHex.substr(2), good.iterations}},
      {"other cost", {good.saltHex, good.hashHex, good.iterations + 1}},
      {"zero cost", {good.saltHex, good.hashHex, 0}},
      {"empty", {"", "", good.iterations}},
  };
  // Proves the undamaged record verifies, so the refusals below come from the damage.
  ASSERT_TRUE(verifyPassword("pw", good));
  for (const auto& c : cases) EXPECT_FALSE(verifyPassword("pw", c.stored)) << c.name;
}

TEST(SecretsTest, Sha256MatchesTheStandardVector) {
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SecretsTest, RandomHexAndUuidsAreWellFormedAndDistinct) {
  // Tokens and ids share one set, so a repeat within either kind fails the insert.
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string token = randomHex(kTokenBytes);
    EXPECT_EQ(token.size(), 2 * kTokenBytes);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(seen.insert(token).second);
    const std::string id = randomUuid();
    EXPECT_TRUE(test_support::isUuidV4(id)) << id;
    EXPECT_TRUE(seen.insert(id).second);
  }
}

}  // namespace
}  // namespace twk::devbackend
