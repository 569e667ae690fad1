/*
 * Drives the two password-reset endpoints from request to new password and checks what each step
 * answers, stores and logs. The fixture signs one user up with the old password. `freshCode` then
 * asks for a code and picks up the delivered text, and `resetBody` wraps it for `reset`. Whether a
 * reset took effect is read from which password still logs in. Expiry and lock-out run on the fake
 * clock shared with the backend, and the last two tests look past the API at the code file, the
 * log and the database.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "crypto/secrets.h"
#include "store/backend_store.h"
#include "store/sqlite.h"
#include "support/test_backend.h"

namespace twk::devbackend {
namespace {

using nlohmann::json;
using test_support::FakeClock;
using test_support::Reply;
using test_support::TestBackend;
using Verb = test_support::http::verb;

constexpr const char* kInit = "/auth/user/password-reset-init/";
constexpr const char* kReset = "/auth/user/password-reset/";
constexpr const char* kEmail = "ann@example.com";
constexpr const char* kOldPassword = "old-pw-123";
constexpr const char* kNewPassword = "New-Passw0rd!";
constexpr std::int64_t kMinute = 60 * 1000;

// The defaults make a valid reset for the fixture's user, so a test passes just the argument it
// wants to spoil.
std::string resetBody(const std::string& code, const std::string& email = kEmail,
                      const std::string& password = kNewPassword,
                      const std::string& again = kNewPassword) {
  return json({{"token", code}, {"email", email}, {"password", password}, {"passwordAgain", again}})
      .dump();
}

// A code of the right shape that is not `code`.
std::string otherCode(const std::string& code) {
  std::string other = code;
  // Changing the first character is enough: "K7MPQ2" becomes "A7MPQ2" and "A7MPQ2" becomes
  // "B7MPQ2". The code needs at least one character.
  other[0] = code[0] == 'A' ? 'B' : 'A';
  return other;
}

class PasswordResetApiTest : public ::testing::Test {
 protected:
  // This token is issued before any reset, which lets a test check that a session outlives the
  // password change.
  void SetUp() override { token_ = backend_.signUpAndLogIn(kEmail, kOldPassword); }

  Reply requestCode(const std::string& email = kEmail) {
    return backend_.request(Verb::post, kInit, json({{"email", email}}).dump());
  }
  // Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
  // returns one. If no code was delivered, the test is marked failed and goes on with an empty
  // string.
  std::string freshCode() {
    EXPECT_EQ(requestCode().status, 200);
    const auto code = backend_.deliveredResetCode(kEmail);
    EXPECT_TRUE(code);
    return code.value_or("");
  }
  Reply reset(const std::string& body) { return backend_.request(Verb::post, kReset, body); }
  std::string message(const Reply& reply) { return reply.json().value("message", ""); }

  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  TestBackend backend_{clock_};
  std::string token_;
};

TEST_F(PasswordResetApiTest, ACodeSetsTheNewPasswordOnceAndKeepsSessions) {
  const std::string code = freshCode();
  ASSERT_EQ(code.size(), 6u);
  // The 32 allowed characters leave out I, O, 0 and 1, which are easily misread.
  EXPECT_EQ(code.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos);

  const Reply done = reset(resetBody(code));
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(message(done), "Your password has been updated.");
  EXPECT_FALSE(backend_.logIn(kEmail, kOldPassword));
  EXPECT_TRUE(backend_.logIn(kEmail, kNewPassword));
  // Signing other devices out is left to the devices list.
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user", token_).status, 200);

  // Single use: the same code again is wrong.
  const Reply again = reset(resetBody(code, kEmail, "Other-Passw0rd!", "Other-Passw0rd!"));
  // The second try carries a different password. Had it been accepted, the login below with the
  // first new password would fail.
  EXPECT_EQ(again.status, 400);
  EXPECT_TRUE(backend_.logIn(kEmail, kNewPassword));
}

TEST_F(PasswordResetApiTest, CodesIgnoreCaseAndTheAddressIgnoresCaseAndBlanks) {
  std::string code = freshCode();
  for (auto& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(reset(resetBody(code, "  ANN@Example.com ")).status, 200);
  EXPECT_TRUE(backend_.logIn(kEmail, kNewPassword));
}

TEST_F(PasswordResetApiTest, OnlyTheLatestCodeCounts) {
  const std::string first = freshCode();
  const std::string second = freshCode();
  // Two random codes may happen to be equal. The first would then be valid, and expecting a
  // refusal would be wrong.
  if (first != second) {
    EXPECT_EQ(reset(resetBody(first)).status, 400);
  }
  EXPECT_EQ(reset(resetBody(second)).status, 200);
}

TEST_F(PasswordResetApiTest, AnExpiredCodeIsRefused) {
  const std::string code = freshCode();
  // The end of the lifetime is exclusive: at exactly 15 minutes the code is refused, while one
  // millisecond earlier, as checked below, it still works.
  clock_->advanceMs(15 * kMinute);
  const Reply late = reset(resetBody(code));
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(message(late), "This code has expired. Please request a new one.");
  EXPECT_TRUE(backend_.logIn(kEmail, kOldPassword));
  // A code just inside its lifetime works.
  const std::string next = freshCode();
  clock_->advanceMs(15 * kMinute - 1);
  EXPECT_EQ(reset(resetBody(next)).status, 200);
}

TEST_F(PasswordResetApiTest, FiveWrongCodesLockTheAddressForFifteenMinutes) {
  const std::string code = freshCode();
  for (int attempt = 1; attempt <= 4; ++attempt) {
    // Four wrong codes are answered with 400, and the fifth one already gets the 429 rather than
    // the request after it.
    const Reply wrong = reset(resetBody(otherCode(code)));
    EXPECT_EQ(wrong.status, 400) << attempt;
    EXPECT_EQ(message(wrong), "This code is not correct. Please check it or request a new one.");
  }
  const Reply fifth = reset(resetBody(otherCode(code)));
  EXPECT_EQ(fifth.status, 429);
  EXPECT_EQ(message(fifth), "Too many wrong codes. Please try again in 15 minutes.");

  // The right code no longer helps, and neither does asking for a new one.
  EXPECT_EQ(reset(resetBody(code)).status, 429);
  EXPECT_EQ(requestCode().status, 429);
  // After 14.5 minutes 30 seconds remain, which the message rounds up to 1 minute.
  clock_->advanceMs(14 * kMinute + 30 * 1000);
  EXPECT_EQ(message(reset(resetBody(code))), "Too many wrong codes. Please try again in 1 minute.");
  EXPECT_TRUE(backend_.logIn(kEmail, kOldPassword));

  // Afterwards the old code is gone, a new one works and the count starts again.
  clock_->advanceMs(kMinute);
  // 15.5 minutes after the lock-out began the answer is 400 again, not 429. This code was issued
  // before the lock-out, so its own 15 minutes are over as well.
  EXPECT_EQ(reset(resetBody(code)).status, 400);
  // Succeeds only if both endpoints are open again, since `freshCode` itself expects its request
  // to get a 200.
  EXPECT_EQ(reset(resetBody(freshCode())).status, 200);
}

TEST_F(PasswordResetApiTest, UnknownAddressesGetTheSameAnswersAndNoCode) {
  const Reply known = requestCode(kEmail);
  const Reply unknown = requestCode("bob@example.com");
  EXPECT_EQ(unknown.status, 200);
  // Equal status and body mean the reply does not tell whether an account exists. The only
  // difference is that no code is delivered.
  EXPECT_EQ(unknown.body, known.body);
  EXPECT_FALSE(backend_.deliveredResetCode("bob@example.com"));
  // Guesses at an unknown address are counted and locked out alike.
  for (int attempt = 1; attempt < 5; ++attempt) {
    // No code was ever issued for this address, yet the count runs as for a known one: four times
    // 400, then 429.
    EXPECT_EQ(reset(resetBody("ABCDEF", "bob@example.com")).status, 400);
  }
  EXPECT_EQ(reset(resetBody("ABCDEF", "bob@example.com")).status, 429);
}

TEST_F(PasswordResetApiTest, BadRequestsAreRefusedWithoutCostingAnAttempt) {
  const std::string code = freshCode();
  struct Case {
    std::string path;
    std::string body;
    const char* message;
  };
  // Each row breaks one rule and keeps the rest intact, so its message can be tied to that rule.
  // "Sh0rt!", for example, has all four kinds of character and fails on its length of 6 alone.
  const Case cases[] = {
      {kInit, "not json", "The request body is not valid JSON"},
      {kInit, "{}", "Please enter a valid email address."},
      {kInit, R"({"email": "no-at-sign"})", "Please enter a valid email address."},
      {kReset, R"({"token": "ABCDEF", "email": "ann@example.com"})",
       "\"token\", \"email\", \"password\" and \"passwordAgain\" are required texts"},
      {kReset, resetBody(code, "ann"), "Please enter a valid email address."},
      {kReset, resetBody(code, kEmail, kNewPassword, "New-Passw0rd?"), "Passwords do not match"},
      // No special character.
      {kReset, resetBody(code, kEmail, "NewPassw0rd", "NewPassw0rd"),
       "The new password needs at least 8 characters with an upper-case letter, a lower-case "
       "letter, a digit and a special character."},
      {kReset, resetBody(code, kEmail, "Sh0rt!", "Sh0rt!"),
       "The new password needs at least 8 characters with an upper-case letter, a lower-case "
       "letter, a digit and a special character."},
  };
  // Two rounds send ten bad resets, twice the number of wrong codes that would lock the address.
  // If any of them counted or used up the code, the valid reset at the end would not get its 200.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path + " " + c.body);
      const Reply reply = backend_.request(Verb::post, c.path, c.body);
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(message(reply), c.message);
    }
  }
  EXPECT_EQ(backend_.request(Verb::get, kReset).status, 405);
  EXPECT_EQ(reset(resetBody(code)).status, 200);
}

TEST_F(PasswordResetApiTest, TheCodeFileIsPrivateAndTheLogHoldsNoOtherSecret) {
  const std::string code = freshCode();
  struct stat info {};
  ASSERT_EQ(::stat((backend_.resetCodeDir()).c_str(), &info), 0);
  // The mask drops the file-type bits of `st_mode` and leaves the permissions: the directory is
  // open to its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The file is named after the hash of the address, so a directory listing does not show whose
  // code it is.
  const auto file = backend_.resetCodeDir() / (sha256Hex(kEmail) + ".txt");
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Reset and login run before the log is read, so that both passwords and the token have passed
  // through the backend by then.
  ASSERT_EQ(reset(resetBody(code)).status, 200);
  ASSERT_TRUE(backend_.logIn(kEmail, kNewPassword));

  const std::string log = backend_.logText();
  // The code is the one secret expected in the log. The loop below checks that the passwords and
  // the session token stay out.
  EXPECT_NE(log.find("Password reset code for ann@example.com: " + code), std::string::npos) << log;
  EXPECT_NE(log.find("POST /auth/user/password-reset/ -> 200"), std::string::npos) << log;
  for (const std::string& secret : {std::string(kOldPassword), std::string(kNewPassword), token_}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST_F(PasswordResetApiTest, TheStoreKeepsOnlyASaltedHashOfTheCode) {
  const std::string code = freshCode();
  // Reads the backend's own database file, as the API never returns what is stored.
  Database db(backend_.dbPath());
  Statement row(db, "SELECT email_key, code_salt, code_hash FROM password_reset_codes");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.text(0), sha256Hex(kEmail));
  // A plain hash of the code would match here. With only 32 to the power of 6 possible codes, it
  // could be found by trying them all, hence the salt.
  EXPECT_NE(row.text(2), sha256Hex(code));
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(row.text(column).find(code), std::string::npos);
  }
  // A second step must find nothing: one request leaves exactly one row.
  EXPECT_FALSE(row.step());
}

}  // namespace
}  // namespace twk::devbackend
