#include <gtest/gtest.h>

#include <csignal>

#include "support/agent_fixture.h"
#include "twk/testing/helper_lifetime.h"
#include "twk/testing/polling.h"
#include "twk/testing/temp_dir.h"

namespace twk::agent::test {
namespace {

using namespace std::chrono_literals;
using twk::testing::running;

// Agents as the fixture starts them: one in a session, and one in regular
// mode, which has no daemon whose end would end it. Run only by the test
// below, which kills it.
TEST(HelperLifetime, DISABLED_Harness) {
  const auto dir = twk::testing::harnessDir();
  if (dir.empty()) GTEST_SKIP() << "run by HelperLifetime.AKilledTestRunLeavesNoAgentRunning";
  AgentSession session;
  session.start();
  const auto confdir = dir / "certs";
  ChildProcess regular(
      {agentExecutable(), "--mode", "regular", "-p", "0", "--set", "confdir=" + confdir.string()},
      {}, dir / "out", dir / "err");
  ASSERT_TRUE(
      pollUntil([&] { return std::filesystem::exists(confdir / "Tarnwick-ca-cert.pem"); }, 15s));
  twk::testing::harnessReady({session.agent().pid(), regular.pid()});
}

TEST(HelperLifetime, AKilledTestRunLeavesNoAgentRunning) {
  twk::testing::TempDir dir;
  const auto helpers =
      twk::testing::killHarnessWhenReady("HelperLifetime.DISABLED_Harness", dir.path());
  ASSERT_EQ(helpers.size(), 2u) << "the harness did not get its agents running";
  for (pid_t pid : helpers) {
    EXPECT_TRUE(twk::testing::eventually([&] { return !running(pid); }, 30s))
        << "still running: " << pid;
    if (running(pid)) ::kill(pid, SIGKILL);
  }
}

}  // namespace
}  // namespace twk::agent::test
