// The daemon running the real agent: certificate bootstrap, a session's
// START and STOP, as the user interface drives them.
#include "platform/daemon_paths.h"
#include "protocol/wire_protocol.h"
#include "support/daemon_harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sys/stat.h>

namespace twk {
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

TEST(DaemonWithAgent, BootstrapThenStartAndStopASession) {
  test::TempDir dir;
  test::DaemonProcess daemon(dir.path(), TWK_AGENT_BINARY);
  const auto proxyPort = test::freeTcpPort();
  daemon.setEnv("TWK_AGENT_LISTEN_PORT", std::to_string(proxyPort));
  ASSERT_TRUE(daemon.start());

  // The agent made the root in certificate mode; the daemon published it.
  const auto pem = test::readFile(daemon.certFile());
  EXPECT_EQ(commonNameOf(pem), "Tarnwick");
  EXPECT_EQ(test::readFile(daemon.sharedCopy()), pem);

  test::WsClient ui;
  ASSERT_TRUE(ui.connect(daemon.port()));
  ui.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_EQ(Response::decode(*ui.receive())->message, pem);

  ui.send(R"({"action":"START","payload":{"focusSessionTemplate":"0f8fad5b-d9cb-469f-a165-70867728950e","authToken":"tok","durationSeconds":-1}})");
  std::optional<Response> reply;
  std::optional<nlohmann::json> startEvent;
  while (!reply || !startEvent) {
    const auto frame = ui.receive(40s);
    ASSERT_TRUE(frame) << daemon.logs();
    const auto j = nlohmann::json::parse(*frame);
    if (j.at("Action") == "EVENT") {
      const auto inner = nlohmann::json::parse(j.at("Message").get<std::string>());
      if (inner.value("actionType", "") == "START_SESSION") startEvent = inner;
    } else {
      reply = Response::decode(*frame);
    }
  }
  EXPECT_TRUE(reply->success) << daemon.logs();
  // No backend here: the agent reports the failed start in its own words.
  EXPECT_EQ(startEvent->value("type", ""), "ERROR");
  EXPECT_TRUE(startEvent->contains("code"));
  EXPECT_TRUE(canConnect(proxyPort));
  EXPECT_TRUE(fs::exists(daemon.home() / "twk-agent.sock"));

  ui.send(R"({"action":"STOP","payload":{}})");
  EXPECT_TRUE(test::eventually([&] { return !canConnect(proxyPort); }, 5000ms));
  EXPECT_TRUE(test::eventually([&] { return !fs::exists(daemon.home() / "twk-daemon-ipc.sock"); }));
  EXPECT_TRUE(test::eventually([&] { return !fs::exists(daemon.home() / "twk-agent.sock"); }));
  EXPECT_FALSE(daemon.logged("tok\""));
}

}  // namespace
}  // namespace twk
