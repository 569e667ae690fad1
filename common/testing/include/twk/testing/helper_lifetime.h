#pragma once

// Helper processes a test starts end with the test's own process, so that a
// run killed half-way (a ctest time-out, SIGKILL) leaves nothing running.
// Linux sends the parent-death signal when the thread that forked ends: start
// helpers from the test's own thread, never from one that ends first.

#include <sys/types.h>

#include <csignal>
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

}  // namespace twk::testing
