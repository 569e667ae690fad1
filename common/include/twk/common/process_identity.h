#pragma once

#include <optional>
#include <string>

namespace twk::common {

// A process by pid and start time (clock ticks after boot, /proc/<pid>/stat),
// so that a pid reused after a crash or a reboot is not mistaken for it.
struct ProcessIdentity {
  long pid = 0;
  unsigned long long startTime = 0;
};

std::optional<ProcessIdentity> processIdentity(long pid);
ProcessIdentity currentProcessIdentity();
// Alive: it runs (a zombie counts as gone) and is the same process.
bool processAlive(const ProcessIdentity& identity);
// This boot's identifier; empty where the kernel does not say.
std::string currentBootId();

}  // namespace twk::common
