#pragma once

// Helper processes a test starts end with the test's own process, so that a
// run killed half-way (a ctest time-out, SIGKILL) leaves nothing running.
// Linux sends the parent-death signal when the thread that forked ends: start
// helpers from the test's own thread, never from one that ends first.

#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace twk::testing {

// In the child between fork and exec (async-signal-safe only): `signal`
// reaches it when `testPid` ends, and it ends now if that already happened.
// SIGKILL for a helper without children of its own; SIGTERM for one that
// stops its own children (the daemon its agent, the supervisor its daemon).
void dieWithTest(pid_t testPid, int signal = SIGKILL) noexcept;

// The same for a spawner that runs no code in the child (posix_spawn):
// `argv` behind a small program that does the above and then becomes
// argv[0], keeping its pid.
std::vector<std::string> tiedToTest(std::vector<std::string> argv, int signal = SIGKILL);

// For a test of the above. The harness is a DISABLED_ test of the same
// program that starts helpers, lists them with harnessReady and waits; the
// test runs it with killHarnessWhenReady and checks that the helpers go.

// The harness's folder (TWK_TEST_HELPER_LIFETIME_DIR), or empty when it is not
// run by a test (it skips then).
std::filesystem::path harnessDir();
// Notes the helpers (pids) and that the harness is ready, then waits to be killed.
[[noreturn]] void harnessReady(const std::vector<pid_t>& helpers);
// Runs this program's test `harnessTest` in a process of its own with its
// folder at `dir` until it is ready, then kills it with SIGKILL and reaps it.
// The helpers it listed; empty when it ended or took a minute first.
std::vector<pid_t> killHarnessWhenReady(const std::string& harnessTest,
                                        const std::filesystem::path& dir);
// Running: a zombie counts as gone.
bool running(pid_t pid);

}  // namespace twk::testing
