#include "e2e/session_system.h"
#include "support/test_support.h"
#include "twk/testing/helper_lifetime.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <signal.h>

#include <vector>

namespace twk {
namespace {

// The system as App's end-to-end tests start it: the backend, and the daemon
// with its bootstrap agent. Run only by the test below, which kills it.
TEST(SessionSystemLifetime, DISABLED_Harness)
{
    if (twk::testing::harnessDir().empty())
        GTEST_SKIP() << "run by SessionSystemLifetime.AKilledTestRunLeavesNoDaemonOrBackend";
    test::SessionSystem system;
    ASSERT_TRUE(system.start()) << system.failure().toStdString();
    twk::testing::harnessReady({system.daemonPid(), system.backendPid()});
}

TEST(SessionSystemLifetime, AKilledTestRunLeavesNoDaemonOrBackend)
{
    QTemporaryDir dir;
    const std::vector<pid_t> helpers =
        twk::testing::killHarnessWhenReady("SessionSystemLifetime.DISABLED_Harness", dir.path().toStdString());
    ASSERT_EQ(helpers.size(), 2u) << "the harness did not get the system running";
    for (pid_t pid : helpers) {
        EXPECT_TRUE(test::waitUntil([pid] { return !twk::testing::running(pid); }, 30'000)) << "still running: " << pid;
        if (twk::testing::running(pid))
            ::kill(pid, SIGKILL);
    }
}

} // namespace
} // namespace twk
