/*
 * Plays sign-in and re-check attempts against an in-process backend and checks when wrong
 * passwords turn into a lock-out. Each table case builds a fresh `Account`, sends its wrong
 * passwords in order and then the right one, through `send`, which picks the endpoint. Time moves
 * only through the fake clock that the account shares with its backend, so fifteen minutes pass at
 * once. The second test keeps one account and varies the address, to show whose count a wrong
 * password goes to.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/test_backend.h"

namespace twk::devbackend {
namespace {

using nlohmann::json;
using test_support::FakeClock;
using test_support::Reply;
using test_support::TestBackend;
using Verb = test_support::http::verb;

constexpr const char* kEmail = "ann@example.com";
constexpr const char* kPassword = "pw-123456";
constexpr std::int64_t kMinute = 60 * 1000;

// Where a password is checked: the sign-in, and the account page's re-check.
enum class At { SignIn, Elevate };

struct Account {
  // The order of these members matters: the backend is built on the clock, and the token comes
  // from a sign-up at that backend.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  TestBackend backend{clock};
  std::string token = backend.signUpAndLogIn(kEmail, kPassword);

  // `email` counts only for a sign-in. The re-check finds its account through the token and sends
  // the bare password as plain text, not JSON.
  Reply send(At at, const std::string& password, const std::string& email = kEmail) const {
    if (at == At::SignIn) {
      return backend.request(Verb::post, "/auth/login",
                             json({{"email", email}, {"password", password}}).dump());
    }
    return backend.request(Verb::post, "/auth/elevate", password,
                           {{"twktoken", token}, {"Content-Type", "text/plain"}});
  }
};

std::string message(const Reply& reply) { return reply.json().value("message", ""); }

TEST(PasswordLockout, FiveWrongPasswordsInARowLockTheAccountForFifteenMinutes) {
  struct Case {
    const char* name;
    std::vector<At> wrong;
    At right;
    bool accepted;
  };
  const Case cases[] = {
      {"four wrong sign-ins", {At::SignIn, At::SignIn, At::SignIn, At::SignIn}, At::SignIn, true},
      {"five wrong sign-ins",
       {At::SignIn, At::SignIn, At::SignIn, At::SignIn, At::SignIn},
       At::SignIn,
       false},
      {"four wrong re-checks",
       {At::Elevate, At::Elevate, At::Elevate, At::Elevate},
       At::Elevate,
       true},
      {"five wrong re-checks",
       {At::Elevate, At::Elevate, At::Elevate, At::Elevate, At::Elevate},
       At::Elevate,
       false},
      // One count per account: guessing cannot go on at the other door.
      {"three wrong sign-ins and two wrong re-checks",
       {At::SignIn, At::SignIn, At::SignIn, At::Elevate, At::Elevate},
       At::SignIn,
       false},
      {"five wrong sign-ins, then a re-check",
       {At::SignIn, At::SignIn, At::SignIn, At::SignIn, At::SignIn},
       At::Elevate,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new account for each case keeps counts, lock-outs and clock moves from leaking into the
    // next one.
    const Account a;
    for (std::size_t i = 0; i < c.wrong.size(); ++i) {
      const Reply wrong = a.send(c.wrong[i], "not-the-password");
      // The wrong password that starts the lock-out already says so.
      const bool locks = !c.accepted && i + 1 == c.wrong.size();
      // With five wrong passwords, tries 0 to 3 give 401 and try 4 gives 429. In the accepted
      // cases `locks` stays false, so all four give 401.
      EXPECT_EQ(wrong.status, locks ? 429 : 401) << i;
      if (locks) {
        EXPECT_EQ(message(wrong), "Too many wrong passwords. Please try again in 15 minutes.");
      }
    }
    const Reply right = a.send(c.right, kPassword);
    if (c.accepted) {
      EXPECT_EQ(right.status, 200) << right.body;
      // The right password cleared the count: four more wrong ones still leave it open.
      for (int i = 0; i < 4; ++i) EXPECT_EQ(a.send(c.right, "not-the-password").status, 401);
      EXPECT_EQ(a.send(c.right, kPassword).status, 200);
      continue;
    }
    EXPECT_EQ(right.status, 429) << right.body;
    // Even the right password must not bring back either header while the account is locked.
    EXPECT_FALSE(right.header("twktoken") || right.header("twk-elevation"));
    // 30 seconds are left here, and the message rounds them up to 1 minute.
    a.clock->advanceMs(14 * kMinute + 30 * 1000);
    EXPECT_EQ(message(a.send(c.right, kPassword)),
              "Too many wrong passwords. Please try again in 1 minute.");
    // Now 15.5 minutes have passed since the lock-out began. The two right passwords sent
    // meanwhile must not have restarted it, or this one would still get 429.
    a.clock->advanceMs(kMinute);
    EXPECT_EQ(a.send(c.right, kPassword).status, 200);
  }
}

TEST(PasswordLockout, LocksOnlyThatAccountAndCountsUnknownAddressesAlike) {
  Account a;
  a.backend.signUpAndLogIn("bob@example.com", "bob-pw-123");
  // The wrong tries use a padded, upper-case spelling and the next line the plain one, so a 429
  // there proves both share one count.
  for (int i = 0; i < 5; ++i) a.send(At::SignIn, "not-the-password", " ANN@example.com ");
  EXPECT_EQ(a.send(At::SignIn, kPassword).status, 429) << "the address ignores case and blanks";
  EXPECT_TRUE(a.backend.logIn("bob@example.com", "bob-pw-123"));
  // Wrong passwords are not wrong reset codes: asking for a code still works.
  EXPECT_EQ(
      a.backend
          .request(Verb::post, "/auth/user/password-reset-init/", json({{"email", kEmail}}).dump())
          .status,
      200);

  // An address without an account answers as a known one would, lock-out included.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(a.send(At::SignIn, "guess", "carl@example.com").status, 401);
  // The fifth guess locks, just as it does for an account that exists.
  EXPECT_EQ(a.send(At::SignIn, "guess", "carl@example.com").status, 429);
}

}  // namespace
}  // namespace twk::devbackend
