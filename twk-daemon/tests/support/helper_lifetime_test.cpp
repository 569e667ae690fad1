#include "support/daemon_harness.h"
#include "support/test_support.h"
#include "twk/testing/helper_lifetime.h"
#include "twk/testing/test_pki.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace twk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Where the harness notes its helpers; set only for its own run.
constexpr char kHarnessDir[] = "TWK_TEST_HELPER_LIFETIME_DIR";

bool running(pid_t pid) {
  const auto stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A daemon test's helpers as the harness starts them: the daemon, and the
// agent it runs for a session. Run only by the test below, which kills it.
TEST(HelperLifetime, DISABLED_Harness) {
  const char* dir = std::getenv(kHarnessDir);
  if (!dir) GTEST_SKIP() << "run by HelperLifetime.AKilledTestRunLeavesNoDaemonOrAgent";
  test::DaemonProcess daemon{fs::path(dir) / "daemon"};
  daemon.provideCertificate(twk::testing::TestCa("Tarnwick").certPem());
  ASSERT_TRUE(daemon.start());
  test::WsClient client;
  ASSERT_TRUE(client.connect(daemon.port()));
  client.send(R"({"action":"START","payload":{"focusSessionTemplate":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
              R"("authToken":"tok","durationSeconds":1500}})");
  ASSERT_TRUE(client.receiveAction("START"));
  pid_t agent = -1;
  ASSERT_TRUE(twk::testing::eventually([&] { return (agent = test::sessionAgentPid(daemon)) > 0; }));
  test::writeFile(fs::path(dir) / "helpers",
                  std::to_string(daemon.pid()) + "\n" + std::to_string(agent) + "\n");
  test::writeFile(fs::path(dir) / "ready", "");
  std::this_thread::sleep_for(600s);  // until it is killed
}

TEST(HelperLifetime, AKilledTestRunLeavesNoDaemonOrAgent) {
  test::TempDir dir;
  ::setenv(kHarnessDir, dir.path().c_str(), 1);
  auto argv = twk::testing::tiedToTest({fs::read_symlink("/proc/self/exe").string(),
                                        "--gtest_also_run_disabled_tests",
                                        "--gtest_filter=HelperLifetime.DISABLED_Harness"});
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t run = 0;
  const int rc = ::posix_spawn(&run, args[0], nullptr, nullptr, args.data(), environ);
  ::unsetenv(kHarnessDir);
  ASSERT_EQ(rc, 0);
  const bool ready = twk::testing::eventually(
      [&] { return fs::exists(dir.path() / "ready") || ::waitpid(run, nullptr, WNOHANG) == run; }, 60s);
  ASSERT_TRUE(ready && fs::exists(dir.path() / "ready")) << "the harness did not get its helpers running";
  std::vector<pid_t> helpers;
  std::istringstream lines(test::readFile(dir.path() / "helpers"));
  for (pid_t pid = 0; lines >> pid;) helpers.push_back(pid);
  ASSERT_EQ(helpers.size(), 2u);
  for (pid_t pid : helpers) ASSERT_TRUE(running(pid)) << pid;

  ::kill(run, SIGKILL);
  ::waitpid(run, nullptr, 0);
  for (pid_t pid : helpers) {
    EXPECT_TRUE(twk::testing::eventually([&] { return !running(pid); }, 30s)) << "still running: " << pid;
    if (running(pid)) ::kill(pid, SIGKILL);
  }
}

}  // namespace
}  // namespace twk
