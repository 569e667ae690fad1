#pragma once

#include "logging/logger.h"
#include "util/asio.h"
#include "util/text.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

namespace twk::daemon {

// The daemon's end of the agent's Unix-domain socket. All state lives on the
// server's strand; public operations hop onto it and are awaited.
class AgentIpcServer : public std::enable_shared_from_this<AgentIpcServer> {
 public:
  static constexpr char kStopLine[] = "{\"type\":\"stop\"}\n";
  // An agent that never ends a line must not grow the daemon without limit.
  static constexpr std::size_t kMaxLineBytes = 64 * 1024;
  static constexpr std::size_t kReadChunk = 4096;

  AgentIpcServer(net::io_context& ioc, std::shared_ptr<LoggerProtocol> logger,
                 std::filesystem::path socketPath);

  const std::filesystem::path& socketPath() const { return socketPath_; }

  Awaitable<> startListening();
  // A ready message counts only when it comes from `agentPid` (the peer of
  // its connection); 0 takes a ready from any peer.
  Awaitable<bool> waitForReady(double timeoutSeconds, pid_t agentPid = 0);
  // Ends a pending ready wait with false; the connection stays.
  Awaitable<> cancelReadyWait();
  Awaitable<> sendStop();
  Awaitable<> reset();

  // Called for each shutdown message, on the server's strand.
  void setOnShutdown(std::function<void(const std::string&)> cb);

  // Test probes, read on the strand.
  Awaitable<bool> isReady();
  Awaitable<bool> hasClient();

 private:
  struct ReadyWait;
  using Socket = net::local::stream_protocol::socket;

  Awaitable<> doStartListening();
  Awaitable<bool> doWaitForReady(double timeoutSeconds, pid_t agentPid);
  void doSendStop();
  void doReset();

  // Detached loops take their owner along, so the server lives while they run.
  Awaitable<> acceptLoop(std::shared_ptr<AgentIpcServer> self, std::uint64_t listenGeneration);
  Awaitable<> readLoop(std::shared_ptr<AgentIpcServer> self, std::shared_ptr<Socket> socket,
                       std::uint64_t clientGeneration);
  void handleNewConnection(Socket socket);
  void handleDisconnect(std::uint64_t clientGeneration);
  void processChunk(std::string_view text);
  void handleMessage(std::string_view line);
  void completeWait(bool value);
  void closeClient();

  std::shared_ptr<LoggerProtocol> logger_;
  Strand strand_;
  std::filesystem::path socketPath_;

  std::optional<net::local::stream_protocol::acceptor> acceptor_;
  std::shared_ptr<Socket> client_;
  std::uint64_t listenGeneration_ = 0;
  std::uint64_t clientGeneration_ = 0;
  std::string buffer_;
  bool discardingLongLine_ = false;
  Utf8ChunkDecoder decoder_;
  bool isReady_ = false;
  pid_t clientPid_ = 0;  // the connected peer, from its credentials
  pid_t readyPid_ = 0;   // the peer whose ready message set isReady_
  std::shared_ptr<ReadyWait> readyWait_;
  std::function<void(const std::string&)> onShutdown_;
};

}  // namespace twk::daemon
