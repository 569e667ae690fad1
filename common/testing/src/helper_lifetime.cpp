/*
 * Ties helper processes to the life of the test that starts them, and runs a harness to show that
 * it works. Harness and test meet through files in one folder: the harness writes `helpers`, then
 * `ready`, and sleeps; the test polls for `ready`, kills the harness and reads the list.
 */
#include "twk/testing/helper_lifetime.h"

#include "twk/common/environment.h"

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace twk::testing {

namespace {

using namespace std::chrono_literals;

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

void dieWithTest(pid_t testPid, int signal) noexcept {
  ::prctl(PR_SET_PDEATHSIG, signal);
  // Gone between the fork and the prctl: the signal will never come.
  if (::getppid() != testPid) ::_exit(125);
}

std::vector<std::string> tiedToTest(std::vector<std::string> argv, int signal) {
  // The pid is taken here, so this must be called in the same process that then spawns the
  // command.
  argv.insert(argv.begin(), {TWK_TEST_TETHER, std::to_string(::getpid()), std::to_string(signal)});
  return argv;
}

std::filesystem::path harnessDir() {
  const char* dir = std::getenv(common::kEnvTestHelperLifetimeDir);
  return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

void harnessReady(const std::vector<pid_t>& helpers) {
  const auto dir = harnessDir();
  {
    // The inner scope closes the list before `ready` is created, so whoever sees `ready` finds the
    // list complete.
    std::ofstream out(dir / "helpers");
    for (pid_t pid : helpers) out << pid << "\n";
  }
  std::ofstream(dir / "ready").close();
  for (;;) std::this_thread::sleep_for(1h);
}

std::vector<pid_t> killHarnessWhenReady(const std::string& harnessTest,
                                        const std::filesystem::path& dir) {
  auto argv = tiedToTest({std::filesystem::read_symlink("/proc/self/exe").string(),
                          "--gtest_also_run_disabled_tests", "--gtest_filter=" + harnessTest});
  // Placed before the inherited variables, so a lookup that takes the first match finds this
  // folder.
  std::vector<std::string> env{std::string(common::kEnvTestHelperLifetimeDir) + "=" + dir.string()};
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  // These hold pointers into the strings of `argv` and `env`, which must stay unchanged until the
  // spawn.
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  args.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t run = 0;
  if (::posix_spawn(&run, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return {};
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  bool ended = false;
  while (!std::filesystem::exists(dir / "ready") && !ended &&
         std::chrono::steady_clock::now() < deadline) {
    // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has been reaped.
    // After that the pid may belong to another process, so the kill below is skipped.
    ended = ::waitpid(run, nullptr, WNOHANG) == run;
    std::this_thread::sleep_for(20ms);
  }
  if (!ended) {
    ::kill(run, SIGKILL);
    ::waitpid(run, nullptr, 0);
  }
  std::vector<pid_t> helpers;
  if (!std::filesystem::exists(dir / "ready")) return helpers;
  std::istringstream lines(readAll(dir / "helpers"));
  for (pid_t pid = 0; lines >> pid;) helpers.push_back(pid);
  return helpers;
}

bool running(pid_t pid) {
  const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  // The state letter stands two places after the last ')': in "12 (a b) S" that is index 7, and
  // the S is at 9. A process that is gone has no stat file, so the text is empty and the answer is
  // false.
  return pid > 0 && close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

}  // namespace twk::testing
