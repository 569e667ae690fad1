/*
 * Identifies a process by its pid together with its start time, so that a later process given the
 * same pid is not mistaken for it. Both come from a fresh look at /proc, and processAlive compares
 * that look with the identity kept earlier.
 */
#include "twk/common/process_identity.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace twk::common {

namespace {

// /proc/<pid>/stat: the name in parentheses may hold spaces, so fields are
// counted after the last ')'. State is field 3, start time field 22.
bool readStat(long pid, char* state, unsigned long long* startTime) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto paren = line.rfind(')');
  if (paren == std::string::npos) return false;
  std::istringstream fields(line.substr(paren + 1));
  std::string field;
  fields >> *state;
  // The state was field 3, so the last pass of this loop leaves field 22 in `field`.
  for (int i = 4; i <= 22; ++i) fields >> field;
  if (!fields) return false;
  *startTime = std::stoull(field);
  return true;
}

}  // namespace

std::optional<ProcessIdentity> processIdentity(long pid) {
  char state = 0;
  unsigned long long start = 0;
  // A zombie has ended and only waits to be reaped, so it has no identity here.
  if (pid <= 0 || !readStat(pid, &state, &start) || state == 'Z') return std::nullopt;
  return ProcessIdentity{pid, start};
}

ProcessIdentity currentProcessIdentity() {
  return processIdentity(::getpid()).value_or(ProcessIdentity{::getpid(), 0});
}

bool processAlive(const ProcessIdentity& identity) {
  const auto now = processIdentity(identity.pid);
  return now && now->startTime == identity.startTime;
}

std::string currentBootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  // If the file cannot be read, `id` stays empty and that is the result.
  std::string id;
  std::getline(in, id);
  return id;
}

}  // namespace twk::common
