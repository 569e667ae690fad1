// The WebSocket server in this process, with a launcher that starts nothing:
// what becomes of clients that stay connected and say nothing.
#include "ws/local_comms_ws_server.h"

#include "protocol/wire_protocol.h"
#include "support/daemon_harness.h"
#include "support/idle_connections.h"
#include "support/test_support.h"
#include "twk/testing/test_pki.h"

#include <gtest/gtest.h>

namespace twk::daemon {
namespace {

using namespace std::chrono_literals;

class IdleLauncher final : public AgentLauncherProtocol {
 public:
  Awaitable<LaunchResult> launch(Uuid, std::string, std::int64_t, std::optional<uid_t>,
                                 bool) override {
    co_return LaunchResult{true, {}};
  }
  Awaitable<> kill() override { co_return; }
  std::shared_ptr<EventStream> subscribeToEvents(Executor consumer) override {
    return std::make_shared<EventStream>(std::move(consumer));
  }
};

// The App's link is silent for a whole session; its WebSocket answers the
// daemon's pings, a dead or hostile peer does not.
TEST(LocalCommsWsServerTest, SilentClientsAreClosedAndOnesAnsweringPingsStay) {
  constexpr auto kIdle = 600ms;
  test::TempDir dir;
  test::IoRunner io;
  const auto pem = twk::testing::TestCa("Tarnwick").certPem();
  auto logger = std::make_shared<test::RecordingLogger>();
  auto services = std::make_shared<DaemonServices>();
  services->certFile = dir.path() / "cert.pem";
  services->idleTimeout = kIdle;
  test::writeFile(services->certFile, pem);
  LocalCommsWsServer server(io.ioc(), std::make_shared<IdleLauncher>(), logger, services, 0);
  server.start();

  test::IdleConnections silent(server.port(), 1, test::IdleConnections::Send::UpgradeRequest);
  ASSERT_EQ(silent.opened(), 1u);
  test::WsClient live;
  ASSERT_TRUE(live.connect(server.port()));
  const auto reply = live.sendAfterQuiet(4 * kIdle, R"({"action":"GET_CERT","payload":{}})");
  ASSERT_TRUE(reply) << "closed though it answered every ping";
  EXPECT_EQ(Response::decode(*reply).value_or(Response{}).message, pem);
  EXPECT_TRUE(test::eventually([&] { return silent.closedByPeer() == 1; }));
  EXPECT_TRUE(logger->errors().empty()) << logger->errors().front();
}

}  // namespace
}  // namespace twk::daemon
