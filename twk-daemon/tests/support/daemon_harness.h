#pragma once

#include "launcher/child_process.h"
#include "support/test_support.h"

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace twk::daemon::test {

std::uint16_t freeTcpPort();

// The real daemon binary run from a staged bundle with the fake agent, its
// home and every path it writes under one temporary directory.
class DaemonProcess {
 public:
  // `agent` replaces the fake agent (linked into the bundle) when given.
  explicit DaemonProcess(const std::filesystem::path& dir, const std::filesystem::path& agent = {});
  ~DaemonProcess();

  // Writes a certificate so the bootstrap does not run the agent.
  void provideCertificate(const std::string& pem);
  void setEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  // Starts the daemon with these limits on open files.
  void limitDescriptors(unsigned soft, unsigned hard) { descriptorLimits_ = {soft, hard}; }

  // Starts and waits until the daemon reports its WebSocket server started
  // (unless told not to). Once the last run has ended it starts again, with
  // the same home, as a service manager would.
  bool start(bool waitForPort = true);
  // The exit status once the process has ended within `limit`.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);
  void signal(int sig);
  pid_t pid() const;

  std::string logs() const;
  bool logged(std::string_view fragment) const {
    return logs().find(fragment) != std::string::npos;
  }

  std::uint16_t port() const { return port_; }
  // Serve on this port instead of one the system picks.
  void usePort(std::uint16_t port);
  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path certFile() const;
  std::filesystem::path sharedCopy() const { return dir_ / "shared" / "Tarnwick-ca-cert.pem"; }
  std::filesystem::path record() const { return dir_ / "agent-record.txt"; }
  std::filesystem::path bundle() const { return bundle_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path bundle_;
  std::filesystem::path home_;
  std::uint16_t port_;
  Environment env_;
  std::optional<std::pair<unsigned, unsigned>> descriptorLimits_;
  std::shared_ptr<ChildProcess> process_;
  int stderrFd_ = -1;
  std::thread reader_;
  mutable std::mutex logMutex_;
  std::string logs_;
};

// The running session-mode agent's pid, -1 when none: a child of this daemon.
// Other tests run agents of the same binary at the same time.
pid_t sessionAgentPid(const DaemonProcess& daemon);

// The HTTP status a WebSocket upgrade request with `headers` gets.
int upgradeStatus(std::uint16_t port, const std::map<std::string, std::string>& headers);

// A plain WebSocket client, as the user interface would be.
class WsClient {
 public:
  WsClient() = default;
  bool connect(std::uint16_t port, const std::map<std::string, std::string>& headers = {},
               const std::string& path = "/ws");
  // Connects through `socketFd`, an IPv4 TCP socket not yet connected, which
  // the client takes over (a socket of another user's, say).
  bool connectThrough(int socketFd, std::uint16_t port);
  // False when the upgrade has not completed within `limit`.
  bool connectWithin(std::uint16_t port, std::chrono::milliseconds limit);
  void send(const std::string& text, bool binary = false);
  // The next frame, or nothing after `limit` or once the connection ended.
  std::optional<std::string> receive(std::chrono::milliseconds limit = std::chrono::seconds(15));
  // Stays silent for `quiet` while reading, as a live client that has
  // nothing to say does (its stream answers pings), then sends `text`: the
  // first frame after that, or nothing once the connection ended.
  std::optional<std::string> sendAfterQuiet(
      std::chrono::milliseconds quiet, const std::string& text,
      std::chrono::milliseconds limit = std::chrono::seconds(15));
  // The next frame whose Action is `action`, skipping events.
  std::optional<std::string> receiveAction(
      const std::string& action, std::chrono::milliseconds limit = std::chrono::seconds(15));
  void close();
  // True once the connection has ended (frames before that are skipped),
  // false if it is still open after `limit`.
  bool endsWithin(std::chrono::milliseconds limit);

 private:
  // Connects the stream's socket (opened here unless it already is) and upgrades.
  bool handshake(std::uint16_t port, const std::map<std::string, std::string>& headers,
                 const std::string& path);
  // The next frame within `limit`; `later` is sent that long after the read began.
  std::optional<std::string> readFrame(
      std::chrono::milliseconds limit,
      const std::optional<std::pair<std::chrono::milliseconds, std::string>>& later);

  std::unique_ptr<boost::asio::io_context> ioc_ = std::make_unique<boost::asio::io_context>();
  std::unique_ptr<boost::beast::websocket::stream<boost::beast::tcp_stream>> ws_;
};

}  // namespace twk::daemon::test
