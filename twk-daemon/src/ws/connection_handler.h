#pragma once

#include "launcher/agent_launcher_protocol.h"
#include "logging/logger.h"
#include "protocol/wire_protocol.h"
#include "trust/root_trust.h"
#include "util/asio.h"
#include "ws/connection_bound.h"
#include "ws/heap_trimmer.h"

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace twk::daemon {

// What command handling needs besides the launcher.
struct DaemonServices {
  std::filesystem::path certFile;
  TrustStoreSettings trustStore;
  std::chrono::milliseconds restartDelay{500};
  // Tests shorten ConnectionHandler::kIdleTimeout.
  std::optional<std::chrono::milliseconds> idleTimeout;
  // Ends the process (RESTART); nothing is cleaned up first.
  std::function<void(int)> exitProcess;
};

// One accepted WebSocket client: its receive loop, its send queue, its
// command tasks and its share of the agent's events. All of it runs on the
// connection's strand.
class ConnectionHandler : public std::enable_shared_from_this<ConnectionHandler> {
 public:
  // A frame larger than this closes the connection; commands are tiny.
  static constexpr std::size_t kMaxFrameBytes = 1 << 20;
  static constexpr std::uint32_t kMaxHeaderBytes = 8 * 1024;
  // Commands of one client running at once; reading pauses beyond this so a
  // client that never reads its replies cannot grow the daemon.
  static constexpr int kMaxCommandsInFlight = 64;
  // For the upgrade request to arrive, and again for the answer to leave. The
  // system's own clients send their request at once; a connection that does
  // not holds a descriptor for nothing.
  static constexpr std::chrono::seconds kHandshakeTimeout{5};
  // An upgraded client is pinged after half this time without a word from
  // it, and closed after the other half if it has not answered. The App's
  // link stays open, silent, for a whole session (hours) and its WebSocket
  // answers pings by itself; a peer that answers nothing holds a descriptor
  // for nothing.
  static constexpr std::chrono::seconds kIdleTimeout{120};

  ConnectionHandler(net::ip::tcp::socket socket, std::shared_ptr<AgentLauncherProtocol> launcher,
                    std::shared_ptr<LoggerProtocol> logger,
                    std::shared_ptr<const DaemonServices> services,
                    std::shared_ptr<ConnectionBound> pending,
                    std::shared_ptr<ConnectionBound> clients, std::shared_ptr<HeapTrimmer> trimmer);

  // Counts the connection among `pending` until its upgrade request came,
  // then among `clients` until it ends.
  void start();

 private:
  struct Outgoing {
    std::string frame;
    std::shared_ptr<net::steady_timer> done;
  };

  // Detached steps take their owner along, so the handler lives while they run.
  Awaitable<> run(std::shared_ptr<ConnectionHandler> self);
  Awaitable<bool> acceptUpgrade();
  // Pushed out of the pending connections: closed unless its request came.
  void abandonUpgrade();
  // Pushed out of the clients as the longest idle: closed.
  void makeWay();
  Awaitable<> receiveNextMessages();
  Awaitable<> handleMessage(std::shared_ptr<ConnectionHandler> self, std::string bytes);
  Awaitable<> handleStart(Payload payload);
  // Whoever owns the client's end of this connection, by the kernel's word.
  std::optional<uid_t> sessionUser();
  Awaitable<> handleGetCert();
  Awaitable<> handleInstallCert();
  Awaitable<> reply(std::string action, bool success, std::optional<std::string> message = {});
  Awaitable<> safeSend(std::string frame);
  Awaitable<> writeQueued(std::shared_ptr<ConnectionHandler> self);
  Awaitable<> relayAgentEvents(std::shared_ptr<ConnectionHandler> self,
                               std::shared_ptr<EventStream> events);
  void cleanup();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  Executor executor_;
  std::shared_ptr<AgentLauncherProtocol> agentLauncher_;
  std::shared_ptr<LoggerProtocol> logger_;
  std::shared_ptr<const DaemonServices> services_;
  std::shared_ptr<ConnectionBound> pending_;
  std::shared_ptr<ConnectionBound> clients_;
  std::shared_ptr<HeapTrimmer> trimmer_;
  ConnectionBound::Ticket pendingTicket_ = 0;
  ConnectionBound::Ticket clientTicket_ = 0;
  bool awaitingRequest_ = true;
  std::shared_ptr<EventStream> events_;
  std::deque<Outgoing> writeQueue_;
  bool writing_ = false;
  bool ended_ = false;
  int commandsInFlight_ = 0;
  net::steady_timer commandSlot_;
};

}  // namespace twk::daemon
