// The daemon running the real agent: certificate bootstrap, a session's
// START and STOP, as the user interface drives them.
#include "platform/daemon_paths.h"
#include "protocol/wire_protocol.h"
#include "support/daemon_harness.h"
#include "support/dev_backend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace twk::daemon {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string commonNameOf(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!cert) return {};
  char cn[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof(cn));
  X509_free(cert);
  return cn;
}

bool canConnect(std::uint16_t port) {
  net::io_context ioc;
  net::ip::tcp::socket s(ioc);
  boost::system::error_code ec;
  s.connect({net::ip::address_v4::loopback(), port}, ec);
  return !ec;
}

std::string startFrame(const std::string& templateId, const std::string& token, int seconds = -1) {
  return test::startCommandText(templateId, token, seconds);
}

// The next START_SESSION event; frames before it are skipped.
std::optional<nlohmann::json> nextStartOutcome(test::WsClient& ui) {
  while (const auto frame = ui.receive(40s)) {
    const auto j = nlohmann::json::parse(*frame);
    if (j.at("Action") != "EVENT") return std::nullopt;  // the reply came first
    const auto inner = nlohmann::json::parse(j.at("Message").get<std::string>());
    if (inner.value("actionType", "") == "START_SESSION") return inner;
  }
  return std::nullopt;
}

// The status line of a plain-HTTP request for `host` through the proxy.
int proxyStatus(std::uint16_t port, const std::string& host) {
  net::io_context ioc;
  net::ip::tcp::socket s(ioc);
  boost::system::error_code ec;
  s.connect({net::ip::address_v4::loopback(), port}, ec);
  if (ec) return -1;
  const std::string request =
      "GET http://" + host + "/ HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  net::write(s, net::buffer(request), ec);
  std::string head(64, '\0');
  const auto n = s.read_some(net::buffer(head), ec);
  head.resize(n);
  if (head.rfind("HTTP/1.1 ", 0) != 0 || head.size() < 12) return -1;
  return std::atoi(head.c_str() + 9);
}

TEST(DaemonWithAgent, BootstrapThenAFailedStartLeavesNothingRunning) {
  test::TempDir dir;
  test::DaemonProcess daemon(dir.path(), TWK_AGENT_BINARY);
  const auto proxyPort = test::freeTcpPort();
  daemon.setEnv("TWK_AGENT_LISTEN_PORT", std::to_string(proxyPort));
  daemon.setEnv("TWK_AGENT_TRANSPARENT_PORT", std::to_string(test::freeTcpPort()));
  ASSERT_TRUE(daemon.start());

  // The agent made the root in certificate mode; the daemon published it.
  const auto pem = test::readFile(daemon.certFile());
  EXPECT_EQ(commonNameOf(pem), "Tarnwick");
  EXPECT_EQ(test::readFile(daemon.sharedCopy()), pem);

  test::WsClient ui;
  ASSERT_TRUE(ui.connect(daemon.port()));
  ui.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_EQ(Response::decode(*ui.receive())->message, pem);

  // No backend answers here: the agent reports the failed start first, then
  // the START fails and nothing is left listening that would let every site
  // through.
  ui.send(startFrame("0f8fad5b-d9cb-469f-a165-70867728950e", "tok"));
  const auto outcome = nextStartOutcome(ui);
  ASSERT_TRUE(outcome) << daemon.logs();
  EXPECT_EQ(outcome->value("type", ""), "ERROR");
  EXPECT_TRUE(outcome->contains("code"));
  const auto reply = Response::decode(ui.receiveAction("START", 40s).value_or(""));
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->success);
  EXPECT_FALSE(canConnect(proxyPort));
  EXPECT_TRUE(test::eventually([&] { return !fs::exists(daemon.home() / "twk-agent.sock"); }));
  EXPECT_FALSE(daemon.logged("tok\""));
}

// A session against the development backend: the agent filters, survives
// being killed without opening a second session, and replacing it never
// leaves a dead proxy behind.
TEST(DaemonWithAgent, SessionAgainstTheBackend) {
  test::TempDir dir;
  test::DevBackend backend(TWK_DEVBACKEND_BINARY, dir.path() / "backend");
  ASSERT_TRUE(backend.start()) << backend.logs();
  const auto token = backend.login();
  ASSERT_FALSE(token.empty()) << backend.logs();
  const auto templateId = backend.createTemplate(token, {"news.example"});
  ASSERT_FALSE(templateId.empty()) << backend.logs();

  test::DaemonProcess daemon(dir.path() / "daemon", TWK_AGENT_BINARY);
  const auto proxyPort = test::freeTcpPort();
  daemon.setEnv("TWK_AGENT_LISTEN_PORT", std::to_string(proxyPort));
  daemon.setEnv("TWK_AGENT_TRANSPARENT_PORT", std::to_string(test::freeTcpPort()));
  daemon.setEnv("TWK_API_BASE_URL", backend.url());
  ASSERT_TRUE(daemon.start());
  test::WsClient ui;
  ASSERT_TRUE(ui.connect(daemon.port()));

  ui.send(startFrame(templateId, token));
  const auto outcome = nextStartOutcome(ui);
  ASSERT_TRUE(outcome) << daemon.logs();
  EXPECT_EQ(outcome->value("type", ""), "SUCCESS") << outcome->dump();
  EXPECT_TRUE(Response::decode(ui.receiveAction("START", 40s).value_or(""))->success);
  EXPECT_EQ(proxyStatus(proxyPort, "news.example"), 403);
  EXPECT_EQ(backend.requests("POST /sessions/start"), 1);

  // Killed mid-session: started again at once, filtering, no second session.
  const pid_t agent = test::sessionAgentPid(daemon);
  ASSERT_GT(agent, 0);
  ::kill(agent, SIGKILL);
  EXPECT_TRUE(test::eventually(
      [&] {
        const pid_t now = test::sessionAgentPid(daemon);
        return now > 0 && now != agent && proxyStatus(proxyPort, "news.example") == 403;
      },
      10s))
      << daemon.logs();
  EXPECT_EQ(backend.requests("POST /sessions/start"), 1) << backend.logs();
  // The daemon's log reaches us through a pipe, a little behind.
  EXPECT_TRUE(test::eventually([&] {
    return daemon.logged("Agent ended unexpectedly during the focus session (signal 9 (SIGKILL))");
  })) << daemon.logs();

  // Three STARTs back to back: each replaces the last, none finds its port taken.
  for (int i = 0; i < 3; ++i) ui.send(startFrame(templateId, token));
  int succeeded = 0;
  for (int i = 0; i < 3; ++i) {
    const auto r = Response::decode(ui.receiveAction("START", 40s).value_or(""));
    ASSERT_TRUE(r) << daemon.logs();
    succeeded += r->success ? 1 : 0;
  }
  EXPECT_GE(succeeded, 1);
  EXPECT_EQ(proxyStatus(proxyPort, "news.example"), 403);
  EXPECT_FALSE(daemon.logged("LISTEN_FAILED")) << daemon.logs();

  ui.send(R"({"action":"STOP","payload":{}})");
  EXPECT_TRUE(test::eventually([&] { return !canConnect(proxyPort); }, 8000ms));
  EXPECT_FALSE(daemon.logged(token));
}

}  // namespace
}  // namespace twk::daemon
