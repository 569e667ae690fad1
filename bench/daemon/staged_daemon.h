#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace twk::daemon::bench {

// The real daemon, run from a throw-away copy of the application bundle with
// the fake agent in the agent's place. The folder goes with this object.
class StagedDaemon {
 public:
  static constexpr std::chrono::seconds kStartWait{15};
  static constexpr std::chrono::seconds kStopGrace{10};

  StagedDaemon() = default;
  ~StagedDaemon();
  StagedDaemon(const StagedDaemon&) = delete;
  StagedDaemon& operator=(const StagedDaemon&) = delete;

  // Stages the bundle, starts the daemon and waits until its port accepts
  // connections. False, with `error` set, if it never did.
  bool start(std::string& error);
  // SIGTERM, then SIGKILL once the grace period is over.
  void stop();

  std::uint16_t port() const { return port_; }
  // The daemon's resident memory (VmRSS) in MiB, 0 when unknown.
  double residentMiB() const;
  std::string logTail(std::size_t lines) const;

  // The fake agent copies this file to its standard output once it reported
  // ready. It is a FIFO: the agent prints the moment the benchmark writes it.
  const std::filesystem::path& agentStdoutFifo() const { return fifo_; }

 private:
  bool stage(std::string& error);
  bool spawn(std::string& error);
  bool waitForPort(std::string& error);
  void releaseFifoReader() const;

  std::filesystem::path root_;
  std::filesystem::path log_;
  std::filesystem::path fifo_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// Opens `fifo` for writing as soon as a reader has it open; -1 if none came
// before `deadline`.
int openFifoWhenRead(const std::filesystem::path& fifo,
                     std::chrono::steady_clock::time_point deadline);
// Writes `text` and closes `fd`; the reader then sees the end of the file.
bool writeAndClose(int fd, std::string_view text);

}  // namespace twk::daemon::bench
