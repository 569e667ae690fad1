/*
 * Checks that killing a test process also ends the helpers it had started. The enabled test runs
 * the disabled one as the process to be killed, gets the helpers' pids from it, and then watches
 * those processes go away.
 */
#include "support/daemon_harness.h"
#include "support/test_support.h"
#include "twk/testing/helper_lifetime.h"
#include "twk/testing/test_pki.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace twk::daemon {
namespace {

using namespace std::chrono_literals;
using twk::testing::running;

// A daemon test's helpers as the harness starts them: the daemon, and the
// agent it runs for a session. Run only by the test below, which kills it.
TEST(HelperLifetime, DISABLED_Harness) {
  if (twk::testing::harnessDir().empty())
    GTEST_SKIP() << "run by HelperLifetime.AKilledTestRunLeavesNoDaemonOrAgent";
  test::DaemonProcess daemon{twk::testing::harnessDir() / "daemon"};
  daemon.provideCertificate(twk::testing::TestCa("Tarnwick").certPem());
  ASSERT_TRUE(daemon.start());
  test::WsClient client;
  ASSERT_TRUE(client.connect(daemon.port()));
  client.send(
      R"({"action":"START","payload":{"focusSessionTemplate":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
      R"("authToken":"tok","durationSeconds":1500}})");
  ASSERT_TRUE(client.receiveAction("START"));
  pid_t agent = -1;
  // Polled, because the START reply alone does not show that the agent's process can be found yet;
  // the pid is -1 until then.
  ASSERT_TRUE(
      twk::testing::eventually([&] { return (agent = test::sessionAgentPid(daemon)) > 0; }));
  twk::testing::harnessReady({daemon.pid(), agent});
}

TEST(HelperLifetime, AKilledTestRunLeavesNoDaemonOrAgent) {
  test::TempDir dir;
  const auto helpers =
      twk::testing::killHarnessWhenReady("HelperLifetime.DISABLED_Harness", dir.path());
  // Without this check an empty list would skip the loop below and the test would pass having
  // checked nothing.
  ASSERT_EQ(helpers.size(), 2u) << "the harness did not get its helpers running";
  for (pid_t pid : helpers) {
    EXPECT_TRUE(twk::testing::eventually([&] { return !running(pid); }, 30s))
        << "still running: " << pid;
    // A helper that outlived the wait has already failed the test; it is killed so that it does
    // not linger afterwards.
    if (running(pid)) ::kill(pid, SIGKILL);
  }
}

}  // namespace
}  // namespace twk::daemon
