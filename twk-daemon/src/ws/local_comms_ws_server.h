#pragma once

#include "launcher/agent_launcher_protocol.h"
#include "logging/logger.h"
#include "util/asio.h"
#include "ws/connection_bound.h"
#include "ws/connection_handler.h"
#include "ws/heap_trimmer.h"

#include "twk/common/daemon_locations.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace twk::daemon {

// The daemon's only door to the user interface: WebSocket on the loopback
// interface, IPv4 and IPv6.
class LocalCommsWsServer {
 public:
  static constexpr std::uint16_t kDefaultPort = common::kDefaultDaemonPort;
  // Connections that have not upgraded yet get a quarter of the open-file
  // limit, within these bounds; the rest stays for clients, the agent and the
  // daemon itself.
  static constexpr std::size_t kMinPendingUpgrades = 16;
  static constexpr std::size_t kMaxPendingUpgrades = 1024;
  // Upgraded clients get what the limit leaves after those and the reserve
  // (platform/descriptor_limit.h), within these bounds; past it the longest
  // idle is closed. The system's own clients are a handful; the upper bound
  // keeps a flood's buffers from growing the daemon when the limit is vast.
  static constexpr std::size_t kMinClients = 16;
  static constexpr std::size_t kMaxClients = 1024;
  // A failed accept (mostly: out of descriptors) leaves the connection queued
  // in the kernel, so retrying at once would fail at once, over and over.
  static constexpr std::chrono::milliseconds kAcceptRetryFirst{100};
  static constexpr std::chrono::milliseconds kAcceptRetryMax{1000};
  // At the descriptor limit accepts can fail and succeed by turns, once per
  // freed descriptor: "Listener failed" is said at most once in this period.
  static constexpr std::chrono::seconds kAcceptQuietPeriod{60};

  LocalCommsWsServer(net::io_context& ioc, std::shared_ptr<AgentLauncherProtocol> agentLauncher,
                     std::shared_ptr<LoggerProtocol> logger,
                     std::shared_ptr<const DaemonServices> services,
                     std::uint16_t port = kDefaultPort);

  // Throws boost::system::system_error when the listener cannot be created.
  void start();
  // The port served, once started (the system's choice when given 0).
  std::uint16_t port() const { return port_; }

 private:
  Awaitable<> acceptLoop(std::shared_ptr<net::ip::tcp::acceptor> acceptor);

  net::io_context& ioc_;
  std::shared_ptr<AgentLauncherProtocol> agentLauncher_;
  std::shared_ptr<LoggerProtocol> logger_;
  std::shared_ptr<const DaemonServices> services_;
  std::uint16_t port_;
  std::shared_ptr<ConnectionBound> pending_;
  std::shared_ptr<ConnectionBound> clients_;
  std::shared_ptr<HeapTrimmer> trimmer_;
  // One run of failed accepts, over both listeners: running out of descriptors
  // is one episode however many listeners see it.
  void acceptFailed(const boost::system::error_code& ec);
  void acceptWorked();
  std::mutex acceptMutex_;
  std::size_t acceptFailures_ = 0;
  bool episodeLogged_ = false;
  std::chrono::steady_clock::time_point lastLogged_{};
};

}  // namespace twk::daemon
