/*
 * Exercises the account routes over HTTP: elevation by password, changes of nickname, e-mail and
 * password, and the list of signed-in devices. The usual path is to sign up and log in for a
 * session token, trade the password for an elevation token, then send both with the change. Most
 * tests share a fixture whose backend runs on a fake clock, so expiry is tested by moving time and
 * not by waiting. The log test at the end starts its own backend because it has to read the
 * request log.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/dev_backend.h"
#include "support/test_backend.h"

namespace twk::devbackend {
namespace {

using nlohmann::json;
using test_support::FakeClock;
using test_support::Headers;
using test_support::Reply;
using test_support::TestBackend;
using Verb = test_support::http::verb;

constexpr const char* kEmail = "ann@example.com";
constexpr const char* kPassword = "pw-123456";

class AccountApiTest : public ::testing::Test {
 protected:
  // The password travels as the raw plain-text body, not as JSON, and the session token as a
  // header.
  Reply elevate(const std::string& token, const std::string& password) const {
    return backend_.request(Verb::post, "/auth/elevate", password,
                            {{"twktoken", token}, {"Content-Type", "text/plain"}});
  }
  // The elevation token for `token`; fails the test without one.
  std::string elevated(const std::string& token) const {
    const Reply reply = elevate(token, kPassword);
    EXPECT_EQ(reply.status, 200) << reply.body;
    // EXPECT lets the test run on, so after a refusal this returns an empty string and later
    // requests carry an empty elevation.
    return reply.header("twk-elevation").value_or("");
  }
  Reply call(Verb verb, const std::string& target, const std::string& token,
             const std::optional<std::string>& elevation, const json& body = nullptr) const {
    // No elevation leaves the header out, while an empty string sends it without a value; the
    // refusal cases need both. A null body is sent as an empty one, not as the text "null".
    Headers headers{{"twktoken", token}, {"Content-Type", "application/json"}};
    if (elevation) headers["TWK-ELEVATION"] = *elevation;
    return backend_.request(verb, target, body.is_null() ? std::string() : body.dump(), headers);
  }
  json devices(const std::string& token) const {
    const Reply reply = call(Verb::get, "/auth/user/sessions", token, std::nullopt);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json().at("activeSessions");
  }

  // Declared before backend_, because members are built in this order and the backend takes the
  // clock. The test keeps the shared pointer to move the time the backend sees.
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  TestBackend backend_{clock_};
};

TEST_F(AccountApiTest, ElevationGivesATokenWithItsExpiryAndRefusesAWrongPassword) {
  const std::string token = backend_.signUpAndLogIn(kEmail, kPassword);
  const Reply ok = elevate(token, kPassword);
  ASSERT_EQ(ok.status, 200) << ok.body;
  const auto elevation = ok.header("twk-elevation");
  ASSERT_TRUE(elevation);
  EXPECT_EQ(elevation->size(), 64u);
  EXPECT_NE(*elevation, token);
  // The fake clock starts at 1'800'000'000'000 ms; five minutes later.
  EXPECT_EQ(ok.json(), json({{"expiresAt", "2027-01-15T08:05:00.000Z"}}));

  // An empty password, the right one with one character added, and one of 2000 characters must all
  // end in the same 401 without an elevation header.
  for (const std::string& wrong :
       {std::string(), std::string("pw-1234567"), std::string(2000, 'x')}) {
    const Reply refused = elevate(token, wrong);
    EXPECT_EQ(refused.status, 401) << wrong.size();
    EXPECT_FALSE(refused.header("twk-elevation"));
  }
  // The password is right here, so the refusal comes from the session token alone.
  EXPECT_EQ(elevate("not-a-token", kPassword).status, 401);
}

TEST_F(AccountApiTest, ChangesNeedAValidElevationOfTheSameSession) {
  const std::string token = backend_.signUpAndLogIn(kEmail, kPassword);
  // A second sign-in of the same user. Its elevation is genuine, which makes the case below test
  // the tie to one session and not just whether the token exists.
  const auto other = backend_.logIn(kEmail, kPassword);
  ASSERT_TRUE(other);
  const std::string otherElevation = elevated(*other);
  const json nick = {{"nickName", "Annie"}};
  struct Case {
    const char* what;
    std::optional<std::string> elevation;
  } refused[] = {
      {"without", std::nullopt},           {"empty", std::string()},
      {"made up", std::string(64, 'a')},   {"another session's", otherElevation},
      {"the session token itself", token},
  };
  // The session token is valid in each case, so the answer is 403 and not the 401 given for an
  // unknown session.
  for (const Case& c : refused) {
    EXPECT_EQ(call(Verb::patch, "/auth/user/update/nick", token, c.elevation, nick).status, 403)
        << c.what;
  }
  // The name is still the e-mail, as it was before a nickname was set, so none of the refused
  // calls took effect.
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user", token).json().at("userName"), kEmail);

  const std::string elevation = elevated(token);
  const Reply changed = call(Verb::patch, "/auth/user/update/nick", token, elevation, nick);
  EXPECT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user", token).json().at("userName"), "Annie");
}

TEST_F(AccountApiTest, AnExpiredElevationIsRefused) {
  const std::string token = backend_.signUpAndLogIn(kEmail, kPassword);
  const std::string elevation = elevated(token);
  const json nick = {{"nickName", "Annie"}};
  // Tests both sides of the limit. With the five minutes seen in the first test, the elevation
  // works 299'999 ms after it was issued and is refused at 300'000. The successful change in
  // between neither uses it up nor extends it.
  clock_->advanceMs(kElevationLifetimeMs - 1);
  EXPECT_EQ(call(Verb::patch, "/auth/user/update/nick", token, elevation, nick).status, 200);
  clock_->advanceMs(1);
  EXPECT_EQ(call(Verb::patch, "/auth/user/update/nick", token, elevation, nick).status, 403);
}

TEST_F(AccountApiTest, SigningOutEndsTheElevation) {
  const std::string token = backend_.signUpAndLogIn(kEmail, kPassword);
  const std::string elevation = elevated(token);
  ASSERT_EQ(backend_.withToken(Verb::post, "/auth/logout", token).status, 200);
  // The new session is valid, so the 403 below can only concern the old elevation.
  const auto again = backend_.logIn(kEmail, kPassword);
  ASSERT_TRUE(again);
  EXPECT_EQ(
      call(Verb::patch, "/auth/user/update/nick", *again, elevation, {{"nickName", "X"}}).status,
      403);
}

TEST_F(AccountApiTest, BodiesAreChecked) {
  const std::string token = backend_.signUpAndLogIn(kEmail, kPassword);
  // Bob exists so that his address is taken and the change to it gives 409.
  backend_.signUpAndLogIn("bob@example.com", kPassword);
  // One elevation serves the whole table. If a refused body used it up, the next case would get
  // 403 instead of its expected status.
  const std::string elevation = elevated(token);
  // Each body breaks one request in its own way: a blank, non-text or 101-character nickname, an
  // address without an at sign, the caller's own address in capitals, another user's address, a
  // seven-character password, a missing field, and an array where an object is needed.
  struct Case {
    const char* path;
    json body;
    int status;
  } cases[] = {
      {"/auth/user/update/nick", {{"nickName", "  "}}, 400},
      {"/auth/user/update/nick", {{"nickName", 7}}, 400},
      {"/auth/user/update/nick", {{"nickName", std::string(101, 'n')}}, 400},
      {"/auth/user/update/email", {{"email", "nobody"}}, 400},
      {"/auth/user/update/email", {{"email", "ANN@example.com"}}, 400},  // already hers
      {"/auth/user/update/email", {{"email", "bob@example.com"}}, 409},
      {"/auth/user/update/password", {{"newPassword", "Short1!"}, {"currentPassword", "x"}}, 400},
      {"/auth/user/update/password", {{"newPassword", "Long-enough1!"}}, 400},
      {"/auth/user/update/password", json::array(), 400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(Verb::patch, c.path, token, elevation, c.body).status, c.status)
        << c.path << " " << c.body.dump();
  }
  // Sent without call(), which would serialise the text into a valid JSON string and miss the
  // parse error.
  EXPECT_EQ(backend_
                .request(Verb::patch, "/auth/user/update/nick", "not json",
                         {{"twktoken", token}, {"TWK-ELEVATION", elevation}})
                .status,
            400);
  // The path exists but not for GET, hence 405 and not 404.
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user/update/nick", token).status, 405);
}

TEST_F(AccountApiTest, EmailAndPasswordChangesWaitForConfirmation) {
  const std::string token = backend_.signUpAndLogIn(kEmail, kPassword);
  const std::string elevation = elevated(token);
  ASSERT_EQ(call(Verb::patch, "/auth/user/update/email", token, elevation,
                 {{"email", " New@Example.com "}})
                .status,
            200);
  // newPassword and currentPassword both hold the new password; the old one is not part of this
  // request.
  ASSERT_EQ(call(Verb::patch, "/auth/user/update/password", token, elevation,
                 {{"newPassword", "Changed-pw1!"}, {"currentPassword", "Changed-pw1!"}})
                .status,
            200);
  // The clock counts milliseconds and the reply whole seconds, hence the division. Both changes
  // were asked for at the same fake time, so one value fits both expiry fields.
  const std::int64_t expirySeconds = (clock_->now() + kPendingChangeLifetimeMs) / 1000;
  // Comparing the whole object also catches extra fields. The address in "email" stays the old one
  // while the new one is merely pending.
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user", token).json(),
            json({{"userName", kEmail},
                  {"email", kEmail},
                  {"verified", true},
                  {"pendingEmail", "new@example.com"},
                  {"pendingEmailExpiryUtc", expirySeconds},
                  {"pendingPwChange", true},
                  {"pendingPwExpiryUtc", expirySeconds}}));
  // Nothing is confirmed: the old password still signs in, the new one does not.
  EXPECT_TRUE(backend_.logIn(kEmail, kPassword));
  EXPECT_FALSE(backend_.logIn(kEmail, "Changed-pw1!"));

  // Exactly at the expiry time the pending fields are gone altogether, not set to null or false,
  // and the account reads as it did before the requests.
  clock_->advanceMs(kPendingChangeLifetimeMs);
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user", token).json(),
            json({{"userName", kEmail}, {"email", kEmail}, {"verified", true}}));
}

TEST_F(AccountApiTest, TheDeviceListMarksOnlyTheCallersOwnEntryWithItsToken) {
  const std::string laptop = backend_.signUpAndLogIn(kEmail, kPassword);
  // Puts the sign-ins one second apart, so the list's order, oldest first, shows in createdAt.
  clock_->advanceMs(1000);
  const auto desktop = backend_.logIn(kEmail, kPassword);
  ASSERT_TRUE(desktop);
  backend_.signUpAndLogIn("bob@example.com", kPassword);  // not Ann's

  const json list = devices(laptop);
  // Two entries and not three: Bob's session must not appear in Ann's list.
  ASSERT_EQ(list.size(), 2u) << list.dump();
  // The caller's own entry has the session token itself as its identifier, which is how a client
  // can recognise its own device.
  EXPECT_EQ(list[0].at("sessionId"), laptop);
  EXPECT_EQ(list[0].at("createdAt"), 1'800'000'000'000);
  EXPECT_EQ(list[1].at("createdAt"), 1'800'000'001'000);
  for (const json& entry : list) {
    EXPECT_EQ(entry.at("ip"), "127.0.0.1");
    EXPECT_TRUE(entry.at("userId").is_string());
    EXPECT_TRUE(entry.at("userAgent").is_string() || entry.at("userAgent").is_null());
  }
  // The other device's entry carries no token, neither its own nor the caller's.
  const std::string otherId = list[1].at("sessionId");
  // Other devices get an identifier of 32 characters, so it cannot be one of the 64-character
  // tokens. The search through the whole dump then makes sure the desktop's token is in no other
  // field either.
  EXPECT_EQ(otherId.size(), 32u);
  EXPECT_EQ(list.dump().find(*desktop), std::string::npos);

  // The same list from the other side: now the second entry shows its token and the laptop's no
  // longer does.
  const json seenFromDesktop = devices(*desktop);
  EXPECT_EQ(seenFromDesktop[1].at("sessionId"), *desktop);
  EXPECT_NE(seenFromDesktop[0].at("sessionId"), laptop);
}

TEST_F(AccountApiTest, ADiscardedDevicesTokenIsRefusedAtOnce) {
  const std::string laptop = backend_.signUpAndLogIn(kEmail, kPassword);
  const auto desktop = backend_.logIn(kEmail, kPassword);
  ASSERT_TRUE(desktop);
  // Fetched while the desktop is still signed in, so that a once valid elevation is at hand after
  // its session has ended.
  const std::string desktopElevation = elevated(*desktop);
  // Both sessions start at the same fake time, so the list must keep the order of sign-in for
  // index 1 to be the desktop.
  const std::string otherId = devices(laptop)[1].at("sessionId");
  const std::string target = "/auth/user/sessions/discard?session=" + otherId;

  // Reading the list needs no elevation but discarding does. The refused attempt must leave the
  // desktop signed in, which the next line checks.
  EXPECT_EQ(call(Verb::delete_, target, laptop, std::nullopt).status, 403);
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user", *desktop).status, 200);

  const Reply discarded = call(Verb::delete_, target, laptop, elevated(laptop));
  EXPECT_EQ(discarded.status, 200) << discarded.body;
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user", *desktop).status, 401);
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user/sessions", *desktop).status, 401);
  // 401 and not 403: without a live session the elevation no longer counts.
  EXPECT_EQ(
      call(Verb::patch, "/auth/user/update/nick", *desktop, desktopElevation, {{"nickName", "X"}})
          .status,
      401);
  EXPECT_EQ(devices(laptop).size(), 1u);
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user", laptop).status, 200);
}

TEST_F(AccountApiTest, DiscardingThisDeviceSignsItOutAndUnknownOnesAreNotFound) {
  const std::string ann = backend_.signUpAndLogIn(kEmail, kPassword);
  const std::string bob = backend_.signUpAndLogIn("bob@example.com", kPassword);
  const std::string bobsId = devices(bob)[0].at("sessionId");  // his own entry: his token
  const std::string elevation = elevated(ann);
  const auto discard = [&](const std::string& query) {
    return call(Verb::delete_, "/auth/user/sessions/discard" + query, ann, elevation).status;
  };
  // A missing or empty parameter is a bad request, while a well-formed identifier that matches
  // nothing is not found.
  EXPECT_EQ(discard(""), 400);
  EXPECT_EQ(discard("?session="), 400);
  EXPECT_EQ(discard("?session=" + std::string(32, '0')), 404);
  // Another user's device, by its token or by the identifier another list would show.
  EXPECT_EQ(discard("?session=" + bobsId), 404);
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user", bob).status, 200);

  // Has to come last, since it ends the session that the calls above depend on.
  EXPECT_EQ(discard("?session=" + ann), 200);
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user", ann).status, 401);
}

// The request log names method, path and status only: no token, elevation or password.
TEST(AccountApiLog, NoSecretReachesTheRequestLog) {
  test_support::TempDir dir;
  // Declared before the backend and so destroyed after it, as the backend writes to it through a
  // pointer.
  std::ostringstream log;
  DevBackendOptions options;
  options.dbPath = dir.path() / "devbackend.db";
  // Port 0 lets the system choose a free port; backend.port() then tells which one.
  options.port = 0;
  options.requestLog = &log;
  // Runs on its own thread as TestBackend does, with our log.
  DevBackend backend(options);
  std::thread thread([&] { backend.run(); });
  const std::uint16_t port = backend.port();
  using test_support::sendRequest;
  const Reply signup = sendRequest(port, Verb::post, "/auth/signup",
                                   test_support::signupBody(kEmail, kPassword).dump());
  ASSERT_EQ(signup.status, 201);
  const Reply login = sendRequest(port, Verb::post, "/auth/login",
                                  json({{"email", kEmail}, {"password", kPassword}}).dump());
  const std::string token = login.header("twktoken").value_or("");
  ASSERT_FALSE(token.empty());
  const Reply elevation =
      sendRequest(port, Verb::post, "/auth/elevate", kPassword, {{"twktoken", token}});
  const std::string elevationToken = elevation.header("twk-elevation").value_or("");
  ASSERT_FALSE(elevationToken.empty());
  const Headers headers{{"twktoken", token}, {"TWK-ELEVATION", elevationToken}};
  sendRequest(port, Verb::patch, "/auth/user/update/password",
              json({{"newPassword", "Secret-new1!"}, {"currentPassword", "Secret-new1!"}}).dump(),
              headers);
  sendRequest(port, Verb::get, "/auth/user/sessions", {}, headers);
  // The most telling case: the token is part of the request target, so the log has to drop the
  // query and not just the headers.
  sendRequest(port, Verb::delete_, "/auth/user/sessions/discard?session=" + token, {}, headers);
  // The log is read only after the backend's thread has ended; reading it earlier would race with
  // its writes.
  backend.stop();
  thread.join();

  const std::string lines = log.str();
  // Shows that requests were logged at all; without it the searches below would also pass on an
  // empty log.
  EXPECT_NE(lines.find("DELETE /auth/user/sessions/discard -> 200"), std::string::npos) << lines;
  for (const std::string& secret :
       {token, elevationToken, std::string(kPassword), std::string("Secret-new1!")}) {
    EXPECT_EQ(lines.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace twk::devbackend
