/*
 * Tests BackendStore directly against a SQLite file, without a server in between. Accounts,
 * tokens, templates and sessions are written through the store and read back through it, apart
 * from one test that queries the token table and searches the raw file bytes. Token and session
 * calls take the time as a millisecond argument, so expiry is checked at exact instants without
 * waiting.
 */
#include "store/backend_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "crypto/secrets.h"
#include "support/test_backend.h"

namespace twk::devbackend {
namespace {

using test_support::TempDir;

// Gives an empty string when the file cannot be opened, so a missing file does not fail by itself.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BackendStoreTest : public ::testing::Test {
 protected:
  // Must stay declared before store_: the directory has to exist when the store opens, and members
  // are destroyed in reverse, so the database closes before its directory goes.
  TempDir dir_;
  BackendStore store_{dir_.path() / "store.db"};
};

TEST_F(BackendStoreTest, EmailsAreUniqueWithoutRegardToCaseAndBlanks) {
  ASSERT_TRUE(store_.addUser("Ann@Example.com", "Ann", "pw-123456"));
  // Blanks and case are dropped before comparing, so this is the same account; the refusal must
  // also leave the count at 1.
  EXPECT_FALSE(store_.addUser("  ann@example.COM ", "Other", "other-pw"));
  EXPECT_EQ(store_.userCount(), 1);
  const auto user = store_.authenticate(" ANN@example.com", "pw-123456");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->email, "ann@example.com");
  EXPECT_EQ(user->nickname, "Ann");
  EXPECT_FALSE(store_.authenticate("ann@example.com", "other-pw"));
  EXPECT_FALSE(store_.authenticate("nobody@example.com", "pw-123456"));
}

TEST_F(BackendStoreTest, NeitherPasswordsNorTokensAreStoredInTheClear) {
  const std::string password = "clear-text-never-stored";
  const auto user = store_.addUser("a@b.c", "A", password);
  ASSERT_TRUE(user);
  const std::string token = store_.issueToken(user->id, 1);

  Statement tokens(store_.database(), "SELECT token_hash FROM auth_tokens");
  ASSERT_TRUE(tokens.step());
  EXPECT_EQ(tokens.text(0), sha256Hex(token));

  std::string bytes;
  // The store is still open, so recent pages may sit only in SQLite's write-ahead log; searching
  // the main file alone could miss them.
  for (const char* suffix : {"", "-wal"}) {
    bytes += fileBytes(dir_.path() / (std::string("store.db") + suffix));
  }
  // Searching an empty string would find nothing and let the checks below pass for no reason.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find(password), std::string::npos);
  EXPECT_EQ(bytes.find(token), std::string::npos);
}

TEST_F(BackendStoreTest, RevokedTokensNoLongerIdentifyTheUser) {
  const auto user = store_.addUser("a@b.c", "A", "pw-123456");
  ASSERT_TRUE(user);
  const std::string first = store_.issueToken(user->id, 1);
  const std::string second = store_.issueToken(user->id, 2);
  EXPECT_NE(first, second);
  EXPECT_TRUE(store_.revokeToken(first));
  // The second call finds nothing left to revoke and says so; the user's other token must keep
  // working.
  EXPECT_FALSE(store_.revokeToken(first));
  EXPECT_FALSE(store_.userForToken(first));
  ASSERT_TRUE(store_.userForToken(second));
  EXPECT_EQ(store_.userForToken(second)->id, user->id);
  EXPECT_FALSE(store_.userForToken(""));
}

TEST_F(BackendStoreTest, SessionsEndWhenStoppedOrWhenTheirTimeRunsOut) {
  const auto user = store_.addUser("a@b.c", "A", "pw-123456");
  ASSERT_TRUE(user);
  const TemplateRecord tmpl{"t-1", "{}", "Working", std::nullopt};
  store_.insertTemplate(user->id, tmpl, "canonical", 0);

  // Starts at 1'000 and lasts 60'000, so it ends at 61'000. The end is exclusive: live at 60'999,
  // over at 61'000, and from then on waiting for a rating.
  const auto timed = store_.startSession(user->id, tmpl, "{}", 60'000, 1'000);
  EXPECT_EQ(store_.liveSession(user->id, 60'999)->id, timed.id);
  EXPECT_FALSE(store_.liveSession(user->id, 61'000));
  EXPECT_EQ(store_.lastUnratedSession(user->id, 61'000), timed.id);

  // Without a length a session stays live until it is stopped, however late the query.
  const auto open = store_.startSession(user->id, tmpl, "{}", std::nullopt, 100'000);
  EXPECT_EQ(store_.liveSession(user->id, 1'000'000'000)->id, open.id);
  // A live session is not offered for rating, so the older one is still the answer.
  EXPECT_EQ(store_.lastUnratedSession(user->id, 100'000), timed.id);
  EXPECT_TRUE(store_.stopLiveSession(user->id, 200'000));
  EXPECT_FALSE(store_.stopLiveSession(user->id, 200'001));
  EXPECT_EQ(store_.lastUnratedSession(user->id, 200'000), open.id);

  EXPECT_TRUE(store_.rateSession(user->id, open.id, 4, std::nullopt, 300'000));
  // With the newer session rated, the older unrated one comes up again; once both are rated there
  // is none.
  EXPECT_EQ(store_.lastUnratedSession(user->id, 300'000), timed.id);
  EXPECT_TRUE(store_.rateSession(user->id, timed.id, 2, "meh", 300'000));
  EXPECT_FALSE(store_.lastUnratedSession(user->id, 300'000));
  // The later of the two starts, 100'000, replaces the earlier 1'000.
  EXPECT_EQ(store_.findTemplate(user->id, "t-1")->lastStartedMs, 100'000);
}

TEST_F(BackendStoreTest, StartingASessionEndsTheLiveOne) {
  const auto user = store_.addUser("a@b.c", "A", "pw-123456");
  ASSERT_TRUE(user);
  const TemplateRecord tmpl{"t-1", "{}", "Working", std::nullopt};
  store_.insertTemplate(user->id, tmpl, "canonical", 0);
  const auto first = store_.startSession(user->id, tmpl, "{}", std::nullopt, 1'000);
  const auto second = store_.startSession(user->id, tmpl, "{}", std::nullopt, 2'000);
  EXPECT_EQ(store_.liveSession(user->id, 3'000)->id, second.id);
  // The first session had no length, so only the second start can have ended it and made it ready
  // for rating.
  EXPECT_EQ(store_.lastUnratedSession(user->id, 3'000), first.id);
}

TEST_F(BackendStoreTest, DataSurvivesReopening) {
  const auto path = dir_.path() / "reopen.db";
  std::string token;
  {
    // The scope closes the first store, so what the second one finds must come from the file.
    BackendStore first(path);
    const auto user = first.addUser("a@b.c", "A", "pw-123456");
    ASSERT_TRUE(user);
    token = first.issueToken(user->id, 1);
  }
  BackendStore second(path);
  EXPECT_EQ(second.userCount(), 1);
  EXPECT_TRUE(second.userForToken(token));
}

}  // namespace
}  // namespace twk::devbackend
