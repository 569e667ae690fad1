#pragma once

#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace twk::agent {

// The agent's end of the daemon's IPC socket: one JSON object per line both ways.
class DaemonIpc {
 public:
  // reason: "stop" for the daemon's stop line, "closed" when the daemon hung up.
  using StopHandler = std::function<void(const std::string& reason)>;

  DaemonIpc() = default;
  ~DaemonIpc();
  DaemonIpc(const DaemonIpc&) = delete;
  DaemonIpc& operator=(const DaemonIpc&) = delete;

  // Connects to the daemon's listening socket; throws with the reason on failure.
  void connect(const std::string& path);

  // Writes one object and LF; false when the daemon is gone.
  bool send(const nlohmann::json& message);

  // Reads lines on a thread of its own and calls onStop once, for the stop line or hang-up.
  void startReading(StopHandler onStop);

 private:
  void readLoop(StopHandler onStop);

  int fd_ = -1;
  std::thread reader_;
};

}  // namespace twk::agent
