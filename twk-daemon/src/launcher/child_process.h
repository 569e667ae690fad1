#pragma once

#include "util/asio.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace twk::daemon {

using Environment = std::map<std::string, std::string>;

Environment currentEnvironment();

// What the child's standard output or error is connected to.
struct ChildOutput {
  enum class Kind { Inherit, Null, Pipe } kind = Kind::Inherit;
  static ChildOutput inherit() { return {Kind::Inherit}; }
  static ChildOutput null() { return {Kind::Null}; }
  static ChildOutput pipe() { return {Kind::Pipe}; }
};

struct SpawnOptions {
  std::filesystem::path executable;
  std::vector<std::string> arguments;  // without the program name
  Environment environment;
  ChildOutput stdoutTo;
  ChildOutput stderrTo;
  // Becomes the child's standard input; -1 leaves the daemon's own.
  int stdinFrom = -1;
  // A name without a slash is looked up on PATH.
  bool searchPath = false;
  bool ownProcessGroup = false;
};

// A spawned child. It is reaped by whoever first sees it exit (isRunning,
// the exit watcher or waitForExit), so no zombie is left behind.
class ChildProcess {
 public:
  // On failure returns nullptr and sets `ec`. Pipe read ends are returned
  // through the out parameters (-1 when not piped), close-on-exec set.
  static std::shared_ptr<ChildProcess> spawn(const SpawnOptions& options, int& stdoutRead,
                                             int& stderrRead, std::error_code& ec);

  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const;
  bool isRunning();
  // SIGTERM, only while the child is not reaped (its pid cannot be reused yet).
  void terminate();
  void signalGroup(int signal);
  void kill(int signal);
  // Blocks until the child has exited.
  void waitForExit();
  // The exit code, 128 + the signal for a child killed by one; nothing while
  // it runs.
  std::optional<int> exitStatus();
  // "exit status 1", "signal 9 (SIGKILL)": for log lines.
  std::string exitDescription();

  // Runs `onExit` on `executor` once the child has exited.
  void watchExit(Executor executor, std::function<void()> onExit);

 private:
  struct State;
  explicit ChildProcess(pid_t pid);

  // Shared with the exit watcher, which outlives the handle so that a child
  // dropped while still running is still reaped when it ends.
  std::shared_ptr<State> state_;
  bool watched_ = false;
};

// Runs a program to its end and gives its exit status (127 when it cannot
// be started, like a shell). Output is discarded.
Awaitable<int> runCommand(std::vector<std::string> argv, Environment env);

}  // namespace twk::daemon
