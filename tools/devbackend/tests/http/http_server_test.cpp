/*
 * Drives a running backend over real loopback connections to check how its HTTP layer treats
 * limits, malformed input, unknown routes, reused connections and parallel clients. Well-formed
 * requests go through the TestBackend helpers, and bytes that a proper client would not send go
 * through sendRaw. GoogleTest builds a new fixture for each test, so each starts with its own
 * server and database. After hostile input a health check on a new connection shows that the
 * server still answers.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "http/http_server.h"
#include "support/test_backend.h"

namespace twk::devbackend {
namespace {

using nlohmann::json;
using test_support::sendRaw;
using test_support::TestBackend;
using Verb = test_support::http::verb;

class HttpServerTest : public ::testing::Test {
 protected:
  void expectStillServing() {
    const auto health = backend_.request(Verb::get, "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok");
  }

  TestBackend backend_;
};

TEST_F(HttpServerTest, HealthCheckAnswersOk) {
  const auto reply = backend_.request(Verb::get, "/healthz");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "ok");
}

TEST_F(HttpServerTest, AnOversizedBodyIsRefusedAndNothingElseSuffers) {
  // One byte over the limit; its true size is declared in Content-Length.
  const std::string huge(kBodyLimit + 1, 'x');
  const std::string raw = sendRaw(backend_.port(),
                                  "POST /auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                  "application/json\r\nContent-Length: " +
                                      std::to_string(huge.size()) + "\r\n\r\n" + huge);
  // rfind with position 0 matches only at the start, so this is a prefix test on the status line.
  EXPECT_EQ(raw.rfind("HTTP/1.1 413", 0), 0u) << raw.substr(0, 200);
  EXPECT_NE(raw.find("\"message\""), std::string::npos);
  expectStillServing();
}

TEST_F(HttpServerTest, ABodyAtTheLimitIsRead) {
  std::string body = R"({"email": "a@b.c", "password": ")";
  // The text so far is 32 bytes and the closing quote and brace take 2, so kBodyLimit - 34 filler
  // bytes bring the body to exactly the limit.
  body += std::string(kBodyLimit - body.size() - 2, 'p');
  body += "\"}";
  ASSERT_EQ(body.size(), kBodyLimit);
  // A 401 means the whole body was read and parsed and the login itself failed; a limit that is
  // off by one would give 413.
  EXPECT_EQ(backend_.request(Verb::post, "/auth/login", body).status, 401);
}

TEST_F(HttpServerTest, OversizedHeadersAreRefused) {
  // The filler alone is as long as the limit, so the request line and the other headers push the
  // total over it.
  const std::string raw = sendRaw(backend_.port(), "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " +
                                                       std::string(kHeaderLimit, 'h') + "\r\n\r\n");
  EXPECT_EQ(raw.rfind("HTTP/1.1 431", 0), 0u) << raw.substr(0, 200);
  expectStillServing();
}

TEST_F(HttpServerTest, GarbageGetsA400AndTheServerCarriesOn) {
  const char* inputs[] = {
      "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",  // a TLS hello on the plain port
      "HELLO\r\n\r\n",
      "GET / HTTP/9.9\r\n\r\n",
      "POST /auth/login HTTP/1.1\r\nContent-Length: nope\r\n\r\n",
  };
  for (const char* input : inputs) {
    const std::string raw = sendRaw(backend_.port(), input);
    EXPECT_EQ(raw.rfind("HTTP/1.1 400", 0), 0u) << raw.substr(0, 200);
  }
  // A client that hangs up mid-request gets nothing and harms nothing.
  sendRaw(backend_.port(), "POST /auth/login HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"em");
  expectStillServing();
}

TEST_F(HttpServerTest, UnknownPathsAndWrongMethodsAreJsonErrors) {
  const auto missing = backend_.request(Verb::get, "/nothing/here");
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.json().contains("message"));

  // These paths exist under another method, so the answer must be 405 with an Allow header rather
  // than 404, including for a path with parameters.
  const std::pair<Verb, const char*> wrong[] = {
      {Verb::get, "/auth/login"},        {Verb::put, "/auth/signup"},
      {Verb::post, "/auth/user"},        {Verb::get, "/auth/logout"},
      {Verb::delete_, "/healthz"},       {Verb::post, "/sessions/status"},
      {Verb::get, "/sessions/rate/x/5"}, {Verb::post, "/focus-session-templates"},
  };
  for (const auto& [method, path] : wrong) {
    const auto reply = backend_.request(method, path);
    EXPECT_EQ(reply.status, 405) << path;
    EXPECT_TRUE(reply.header("allow")) << path;
    EXPECT_TRUE(reply.json().contains("message")) << path;
  }
}

TEST_F(HttpServerTest, AConnectionServesSeveralRequests) {
  // Both requests are sent before any answer is read. The first relies on HTTP/1.1 keeping the
  // connection open by default; the second asks for it to be closed, which ends sendRaw's read.
  const std::string two =
      "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const std::string raw = sendRaw(backend_.port(), two);
  const auto first = raw.find("HTTP/1.1 200");
  ASSERT_NE(first, std::string::npos) << raw;
  // Searches past the first status line, so one answer cannot count twice.
  EXPECT_NE(raw.find("HTTP/1.1 200", first + 1), std::string::npos) << raw;
}

TEST_F(HttpServerTest, ClientsAtTheSameTimeAreAllServed) {
  constexpr int kClients = 8;
  std::vector<std::thread> clients;
  // Sized before the threads start and never resized: each thread writes its own element, and the
  // joins come before the reads, so no lock is needed.
  std::vector<int> statuses(kClients, 0);
  for (int i = 0; i < kClients; ++i) {
    // Takes i by value, since the loop changes it while the threads run.
    clients.emplace_back([this, i, &statuses] {
      try {
        const std::string email = "user" + std::to_string(i) + "@example.com";
        const std::string token = backend_.signUpAndLogIn(email);
        const auto user = backend_.withToken(Verb::get, "/auth/user", token);
        // -1 means that the token led to another account or the reply lacked the address, which a
        // bare status check would miss.
        statuses[i] = user.json()["email"] == email ? user.status : -1;
      } catch (const std::exception&) {
        statuses[i] = -2;  // reported below; a throw here would end the whole test program
      }
    });
  }
  for (auto& client : clients) client.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(statuses[i], 200) << i;
}

}  // namespace
}  // namespace twk::devbackend
