/*
 * Exercises sign-up, e-mail confirmation, sign-in and sign-out over HTTP, and the refusals that go
 * with them. A sign-up gives no token; a sign-in returns one in the twktoken response header, and
 * later calls send it back in a header of the same name until sign-out ends it. Each test gets a
 * fresh backend from the fixture, so the same addresses can be registered again. Error replies go
 * through one helper that checks status, content type and message together.
 */
#include <gtest/gtest.h>

#include "support/test_backend.h"

namespace twk::devbackend {
namespace {

using nlohmann::json;
using test_support::Reply;
using test_support::signupBody;
using test_support::TestBackend;
using Verb = test_support::http::verb;

// Checks that an error is JSON with a non-empty text in "message"; without an expected message,
// the wording is left open. A failed ASSERT leaves only this helper, and the calling test goes on.
void expectJsonError(const Reply& reply, int status, const std::string& message = {}) {
  EXPECT_EQ(reply.status, status) << reply.body;
  EXPECT_NE(reply.header("content-type").value_or("").find("application/json"), std::string::npos);
  // With exceptions switched off, a body that cannot be parsed gives a value that is not an
  // object, so the next line reports it instead of the test ending in a throw.
  const json body = json::parse(reply.body, nullptr, false);
  ASSERT_TRUE(body.is_object()) << reply.body;
  ASSERT_TRUE(body.contains("message") && body["message"].is_string()) << reply.body;
  EXPECT_FALSE(body["message"].get<std::string>().empty());
  if (!message.empty()) {
    EXPECT_EQ(body["message"], message);
  }
}

class AuthApiTest : public ::testing::Test {
 protected:
  TestBackend backend_;
};

TEST_F(AuthApiTest, SignUpSignInReadUserAndSignOut) {
  const Reply signup = backend_.request(Verb::post, "/auth/signup",
                                        signupBody("ann@example.com", "pw-123456", "Ann").dump());
  EXPECT_EQ(signup.status, 201);
  EXPECT_FALSE(signup.json().at("message").get<std::string>().empty());

  const Reply login = backend_.request(Verb::post, "/auth/login",
                                       R"({"email": "ann@example.com", "password": "pw-123456"})");
  ASSERT_EQ(login.status, 200);
  const auto token = login.header("twktoken");
  ASSERT_TRUE(token);
  // The token is 64 lower-case hex digits and appears in the header only, not in the body.
  EXPECT_EQ(token->size(), 64u);
  EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(login.body.find(*token), std::string::npos);

  const Reply user = backend_.withToken(Verb::get, "/auth/user", *token);
  ASSERT_EQ(user.status, 200);
  EXPECT_EQ(user.header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(user.json(),
            json({{"userName", "Ann"}, {"email", "ann@example.com"}, {"verified", true}}));

  const Reply logout = backend_.request(
      Verb::post, "/auth/logout", "", {{"twktoken", *token}, {"Content-Type", "application/json"}});
  EXPECT_EQ(logout.status, 200);

  // The signed-out token is refused for reading and for a second sign-out alike.
  expectJsonError(backend_.withToken(Verb::get, "/auth/user", *token), 401);
  expectJsonError(backend_.withToken(Verb::post, "/auth/logout", *token), 401);
}

// No mail is sent: the confirmation link goes to the log, and works once.
TEST_F(AuthApiTest, RegistrationLogsAConfirmationLinkThatWorksOnce) {
  ASSERT_EQ(backend_
                .request(Verb::post, "/auth/signup",
                         signupBody("bea@example.com", "pw-123456", "Bea").dump())
                .status,
            201);
  const std::string log = backend_.logText();
  const std::string prefix = "Confirmation link for bea@example.com: http://";
  const auto at = log.find(prefix);
  ASSERT_NE(at, std::string::npos) << log;
  const auto path = log.find("/auth/confirm?token=", at);
  ASSERT_NE(path, std::string::npos) << log;
  // Cuts the link from its path to the end of the log line, leaving out host and port, so it can
  // be requested from the test backend.
  const std::string target = log.substr(path, log.find('\n', path) - path);

  const Reply confirmed = backend_.request(Verb::get, target);
  EXPECT_EQ(confirmed.status, 200);
  EXPECT_NE(confirmed.body.find("bea@example.com is confirmed"), std::string::npos);
  // A used link, an unknown token and a missing one all give the same 404.
  EXPECT_EQ(backend_.request(Verb::get, target).status, 404);
  EXPECT_EQ(backend_.request(Verb::get, "/auth/confirm?token=0").status, 404);
  EXPECT_EQ(backend_.request(Verb::get, "/auth/confirm").status, 404);
  // The per-request line leaves the token out.
  EXPECT_EQ(backend_.logText().find("GET " + target), std::string::npos);
}

TEST_F(AuthApiTest, TheTokenHeaderNameIgnoresCase) {
  const std::string token = backend_.signUpAndLogIn("ann@example.com");
  // HTTP header names ignore case, so the three spellings have to reach the same session.
  for (const char* name : {"twktoken", "TWKTOKEN", "TwkToken"}) {
    EXPECT_EQ(backend_.request(Verb::get, "/auth/user", "", {{name, token}}).status, 200) << name;
  }
}

TEST_F(AuthApiTest, EachSignInHasItsOwnToken) {
  // This already opens one session; the two sign-ins below add two more, and signing out the
  // laptop must leave the desktop's alone.
  backend_.signUpAndLogIn("ann@example.com", "pw-123456");
  const auto laptop = backend_.logIn("ann@example.com", "pw-123456");
  const auto desktop = backend_.logIn("ann@example.com", "pw-123456");
  ASSERT_TRUE(laptop && desktop);
  EXPECT_NE(*laptop, *desktop);
  EXPECT_EQ(backend_.withToken(Verb::post, "/auth/logout", *laptop).status, 200);
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user", *laptop).status, 401);
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user", *desktop).status, 200);
}

TEST_F(AuthApiTest, WrongCredentialsAreRefusedWithoutAToken) {
  backend_.signUpAndLogIn("ann@example.com", "pw-123456");
  // The right address with a password one character too long, in other case or empty, then an
  // unknown and an empty address. All get the same status and message, so the reply does not tell
  // whether an address is registered.
  const std::pair<const char*, const char*> cases[] = {
      {"ann@example.com", "pw-1234567"},
      {"ann@example.com", "PW-123456"},
      {"ann@example.com", ""},
      {"bob@example.com", "pw-123456"},
      {"", "pw-123456"},
  };
  for (const auto& [email, password] : cases) {
    const Reply reply = backend_.request(Verb::post, "/auth/login",
                                         json({{"email", email}, {"password", password}}).dump());
    expectJsonError(reply, 401, "Invalid email or password");
    EXPECT_FALSE(reply.header("twktoken")) << email << " / " << password;
  }
}

TEST_F(AuthApiTest, SignInIgnoresCaseAndBlanksAroundTheEmail) {
  backend_.signUpAndLogIn("ann@example.com", "pw-123456");
  EXPECT_TRUE(backend_.logIn("  Ann@Example.COM ", "pw-123456"));
}

TEST_F(AuthApiTest, MalformedBodiesGetA400WithAJsonMessage) {
  // In order: texts that are not complete JSON, valid JSON that is not an object, objects with a
  // missing field or one of the wrong type, and one whose string holds bytes that are not valid
  // UTF-8.
  const char* bodies[] = {
      "",
      "{",
      "not json",
      "[]",
      "\"ann@example.com\"",
      "null",
      R"({"email": "ann@example.com"})",
      R"({"email": 5, "password": "pw-123456"})",
      R"({"email": "ann@example.com", "password": ["pw"]})",
      "{\"email\": \"\xff\xfe\", \"password\": \"x\"}",
  };
  for (const char* path : {"/auth/login", "/auth/signup"}) {
    for (const char* body : bodies) {
      // Names path and body in a failure message, since both loops share one check.
      SCOPED_TRACE(std::string(path) + " " + body);
      expectJsonError(backend_.request(Verb::post, path, body), 400);
    }
  }
}

TEST_F(AuthApiTest, SignupRefusalsExplainThemselvesAndStoreNothing) {
  // Each case changes one key of an otherwise valid sign-up, so the expected message can be traced
  // to that key. A null value stands for leaving the key out.
  struct Case {
    const char* key;
    json value;
    const char* message;
  };
  // The text "true" is refused like false: the age confirmation must be a JSON boolean. For the
  // consent versions, an empty or missing one and an outdated or different one have separate
  // messages.
  const Case cases[] = {
      {"email", "not-an-address", "Please enter a valid email address."},
      {"email", "", "Please enter a valid email address."},
      {"email", "@example.com", "Please enter a valid email address."},
      {"password", "12345", "Password must be at least 6 characters"},
      {"passwordAgain", "pw-654321", "Passwords do not match"},
      {"ageConfirmed", false, "Please confirm that you are at least 18 years old."},
      {"ageConfirmed", "true", "Please confirm that you are at least 18 years old."},
      {"consentTosVersion", "", "Please accept the terms of service and the privacy policy."},
      {"consentPrivacyVersion", nullptr,
       "Please accept the terms of service and the privacy policy."},
      {"consentTosVersion", "2025-01-01",
       "Please accept the current terms of service and privacy policy."},
      {"consentPrivacyVersion", "2026-05-08",
       "Please accept the current terms of service and privacy policy."},
  };
  for (const auto& c : cases) {
    json body = signupBody("ann@example.com", "pw-123456");
    if (c.value.is_null()) {
      body.erase(c.key);
    } else {
      body[c.key] = c.value;
    }
    SCOPED_TRACE(body.dump());
    expectJsonError(backend_.request(Verb::post, "/auth/signup", body.dump()), 400, c.message);
  }
  // The address and password used as the base of all cases must not sign in, so none of the
  // refused attempts left an account behind.
  EXPECT_FALSE(backend_.logIn("ann@example.com", "pw-123456"));
}

TEST_F(AuthApiTest, ASecondSignupWithTheSameEmailIsAConflict) {
  backend_.signUpAndLogIn("ann@example.com", "pw-123456");
  // The capitals show that the conflict is found on the normalised address. The two sign-ins after
  // it make sure the second password did not replace the first.
  const Reply again = backend_.request(Verb::post, "/auth/signup",
                                       signupBody("ANN@example.com", "other-pw").dump());
  expectJsonError(again, 409, "An account with this email already exists.");
  EXPECT_TRUE(backend_.logIn("ann@example.com", "pw-123456"));
  EXPECT_FALSE(backend_.logIn("ann@example.com", "other-pw"));
}

TEST_F(AuthApiTest, WithoutANicknameTheUserNameIsTheEmail) {
  json body = signupBody("bob@example.com", "pw-123456");
  // Blanks alone count as no nickname, so the e-mail takes its place.
  body["username"] = "   ";
  ASSERT_EQ(backend_.request(Verb::post, "/auth/signup", body.dump()).status, 201);
  const auto token = backend_.logIn("bob@example.com", "pw-123456");
  ASSERT_TRUE(token);
  EXPECT_EQ(backend_.withToken(Verb::get, "/auth/user", *token).json()["userName"],
            "bob@example.com");
}

TEST_F(AuthApiTest, CallsWithoutAValidTokenAreRefused) {
  // The identifiers belong to nothing and the first round sends no bodies. A 401, not a 404 or
  // 400, thus shows that the token is checked before anything else in the request.
  const std::pair<Verb, const char*> calls[] = {
      {Verb::get, "/auth/user"},
      {Verb::post, "/auth/logout"},
      {Verb::get, "/sessions/status"},
      {Verb::get, "/sessions/stop"},
      {Verb::post, "/sessions/start"},
      {Verb::get, "/sessions/unrated/last"},
      {Verb::post, "/sessions/rate/some-id/5"},
      {Verb::get, "/focus-session-templates?page=0&size=20"},
      {Verb::post, "/focus-session-templates/new/from-template"},
      {Verb::get, "/focus-session-templates/some-id"},
      {Verb::patch, "/focus-session-templates/some-id"},
      {Verb::delete_, "/focus-session-templates/some-id"},
      {Verb::get, "/focus-session-templates/motivation/some-id"},
  };
  for (const auto& [method, path] : calls) {
    SCOPED_TRACE(path);
    expectJsonError(backend_.request(method, path), 401, "Missing twktoken header");
    // This token has the right length and characters but was not issued, so it gets a different
    // message from a missing header.
    expectJsonError(backend_.withToken(method, path, std::string(64, 'a')), 401,
                    "Invalid or expired session token");
  }
}

}  // namespace
}  // namespace twk::devbackend
