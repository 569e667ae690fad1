#include "ipc/agent_ipc_server.h"

#include "twk/common/agent_contract.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

namespace twk::daemon {

namespace fs = std::filesystem;
using boost::system::error_code;

struct AgentIpcServer::ReadyWait {
  ReadyWait(const Strand& s, pid_t pid) : timer(s), agentPid(pid) {}
  net::steady_timer timer;
  pid_t agentPid;
  std::optional<bool> result;
};

namespace {

pid_t peerPid(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return 0;
  return cred.pid;
}

}  // namespace

AgentIpcServer::AgentIpcServer(net::io_context& ioc, std::shared_ptr<LoggerProtocol> logger,
                               fs::path socketPath)
    : logger_(std::move(logger)),
      strand_(net::make_strand(ioc)),
      socketPath_(std::move(socketPath)) {}

void AgentIpcServer::setOnShutdown(std::function<void(const std::string&)> cb) {
  net::post(strand_, [self = shared_from_this(), cb = std::move(cb)]() mutable {
    self->onShutdown_ = std::move(cb);
  });
}

Awaitable<> AgentIpcServer::startListening() {
  co_await net::co_spawn(strand_, doStartListening(), net::use_awaitable);
}

Awaitable<bool> AgentIpcServer::waitForReady(double timeoutSeconds, pid_t agentPid) {
  co_return co_await net::co_spawn(strand_, doWaitForReady(timeoutSeconds, agentPid),
                                   net::use_awaitable);
}

Awaitable<> AgentIpcServer::cancelReadyWait() {
  auto op = [self = shared_from_this()] { self->completeWait(false); };
  co_await callOn(strand_, op);
}

Awaitable<> AgentIpcServer::sendStop() {
  auto op = [self = shared_from_this()] { self->doSendStop(); };
  co_await callOn(strand_, op);
}

Awaitable<> AgentIpcServer::reset() {
  auto op = [self = shared_from_this()] { self->doReset(); };
  co_await callOn(strand_, op);
}

Awaitable<bool> AgentIpcServer::isReady() {
  auto op = [self = shared_from_this()] { return self->isReady_; };
  co_return co_await callOn(strand_, op);
}

Awaitable<bool> AgentIpcServer::hasClient() {
  auto op = [self = shared_from_this()] { return self->client_ != nullptr; };
  co_return co_await callOn(strand_, op);
}

Awaitable<> AgentIpcServer::doStartListening() {
  isReady_ = false;
  std::error_code fsEc;
  fs::remove(socketPath_, fsEc);
  fs::create_directories(socketPath_.parent_path(), fsEc);

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    logger_->logError("[AgentIpc] socket() failed: errno " + std::to_string(errno));
    co_return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = socketPath_.string();
  // A path that does not fit would be cut short and bind somewhere else.
  if (path.size() >= sizeof(addr.sun_path)) {
    logger_->logError("[AgentIpc] bind() failed at " + path + ": errno " +
                      std::to_string(ENAMETOOLONG));
    ::close(fd);
    co_return;
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    logger_->logError("[AgentIpc] bind() failed at " + path + ": errno " + std::to_string(errno));
    ::close(fd);
    co_return;
  }
  if (::listen(fd, 1) != 0) {
    logger_->logError("[AgentIpc] listen() failed: errno " + std::to_string(errno));
    ::close(fd);
    co_return;
  }
  error_code ec;
  acceptor_.emplace(strand_);
  acceptor_->assign(net::local::stream_protocol(), fd, ec);
  if (ec) {
    ::close(fd);
    acceptor_.reset();
    logger_->logError("[AgentIpc] listen() failed: errno " + std::to_string(ec.value()));
    co_return;
  }
  net::co_spawn(strand_, acceptLoop(shared_from_this(), ++listenGeneration_), net::detached);
}

Awaitable<> AgentIpcServer::acceptLoop([[maybe_unused]] std::shared_ptr<AgentIpcServer> self,
                                       std::uint64_t generation) {
  while (acceptor_ && generation == listenGeneration_) {
    error_code ec;
    Socket socket = co_await acceptor_->async_accept(net::redirect_error(net::use_awaitable, ec));
    if (!acceptor_ || generation != listenGeneration_) co_return;
    if (ec) {
      if (ec == net::error::operation_aborted) co_return;
      // A failed accept is ignored; pause so a persistent one (EMFILE) cannot spin.
      co_await pause(std::chrono::milliseconds(100));
      continue;
    }
    handleNewConnection(std::move(socket));
  }
}

void AgentIpcServer::handleNewConnection(Socket socket) {
  closeClient();  // a newer agent connection always replaces an older one
  error_code ec;
  socket.non_blocking(true, ec);
  clientPid_ = peerPid(socket.native_handle());
  client_ = std::make_shared<Socket>(std::move(socket));
  buffer_.clear();
  discardingLongLine_ = false;
  decoder_.clear();
  net::co_spawn(strand_, readLoop(shared_from_this(), client_, ++clientGeneration_), net::detached);
}

Awaitable<> AgentIpcServer::readLoop([[maybe_unused]] std::shared_ptr<AgentIpcServer> self,
                                     std::shared_ptr<Socket> socket, std::uint64_t generation) {
  std::array<char, kReadChunk> chunk;
  for (;;) {
    error_code ec;
    const std::size_t n = co_await socket->async_read_some(
        net::buffer(chunk), net::redirect_error(net::use_awaitable, ec));
    if (generation != clientGeneration_ || client_ != socket) co_return;
    if (ec || n == 0) {
      handleDisconnect(generation);
      co_return;
    }
    std::string text;
    if (!decoder_.decode(std::string_view(chunk.data(), n), text)) continue;
    processChunk(text);
  }
}

void AgentIpcServer::closeClient() {
  clientPid_ = 0;
  if (client_) {
    error_code ec;
    client_->close(ec);
    client_.reset();
  }
  ++clientGeneration_;
}

void AgentIpcServer::handleDisconnect(std::uint64_t generation) {
  if (generation != clientGeneration_) return;
  closeClient();
  buffer_.clear();
  discardingLongLine_ = false;
  decoder_.clear();
  completeWait(false);
}

void AgentIpcServer::processChunk(std::string_view text) {
  while (!text.empty()) {
    const auto lf = text.find('\n');
    if (lf == std::string_view::npos) {
      if (!discardingLongLine_) buffer_.append(text);
      if (buffer_.size() > kMaxLineBytes) {
        logger_->logError("[AgentIpc] Dropped a message longer than " +
                          std::to_string(kMaxLineBytes) + " bytes");
        buffer_.clear();
        discardingLongLine_ = true;
      }
      return;
    }
    std::string line;
    if (!discardingLongLine_) {
      line = std::move(buffer_);
      line.append(text.substr(0, lf));
    }
    buffer_.clear();
    discardingLongLine_ = false;
    text.remove_prefix(lf + 1);
    const auto trimmed = trim(line);
    if (!trimmed.empty()) handleMessage(trimmed);
  }
}

void AgentIpcServer::handleMessage(std::string_view line) {
  const auto msg = nlohmann::json::parse(line, nullptr, false);
  if (msg.is_discarded() || !msg.is_object()) return;
  const auto type = msg.find(common::kIpcTypeKey);
  if (type == msg.end() || !type->is_string()) return;
  const auto& t = type->get_ref<const std::string&>();
  if (t == common::kIpcReady) {
    isReady_ = true;
    readyPid_ = clientPid_;
    // A replaced agent that is still on its way out must not answer for its
    // successor.
    if (readyWait_ && readyWait_->agentPid != 0 && readyWait_->agentPid != readyPid_) {
      logger_->logInfo("[AgentIpc] Ignored a ready message from pid " + std::to_string(readyPid_));
      return;
    }
    completeWait(true);
  } else if (t == common::kIpcShutdown) {
    const auto r = msg.find("reason");
    const std::string reason = r != msg.end() && r->is_string() ? r->get<std::string>() : "unknown";
    logger_->logInfo("[AgentIpc] Agent reports SHUTDOWN: " + reason);
    if (onShutdown_) onShutdown_(reason);
  }
}

Awaitable<bool> AgentIpcServer::doWaitForReady(double timeoutSeconds, pid_t agentPid) {
  if (isReady_ && (agentPid == 0 || readyPid_ == agentPid)) co_return true;
  // Completing an older wait first keeps the one-pending-wait rule.
  completeWait(false);
  auto wait = std::make_shared<ReadyWait>(strand_, agentPid);
  readyWait_ = wait;
  const auto ns = static_cast<std::int64_t>(std::max(0.0, timeoutSeconds) * 1e9);
  wait->timer.expires_after(std::chrono::nanoseconds(ns));
  error_code ec;
  co_await wait->timer.async_wait(net::redirect_error(net::use_awaitable, ec));
  if (!wait->result) {
    // Time-out: only this wait is affected, never a later one.
    if (readyWait_ == wait) readyWait_.reset();
    co_return false;
  }
  co_return *wait->result;
}

void AgentIpcServer::completeWait(bool value) {
  if (!readyWait_) return;
  auto wait = std::move(readyWait_);
  readyWait_.reset();
  wait->result = value;
  wait->timer.cancel();
}

void AgentIpcServer::doSendStop() {
  if (!client_) return;
  error_code ec;
  const std::size_t n =
      client_->send(net::buffer(kStopLine, sizeof(kStopLine) - 1), MSG_NOSIGNAL, ec);
  if (ec || n < 1) {
    const int err = ec ? ec.value() : errno;
    logger_->logError("[AgentIpc] Failed to send stop: errno " + std::to_string(err));
  }
}

void AgentIpcServer::doReset() {
  closeClient();
  if (acceptor_) {
    error_code ec;
    acceptor_->close(ec);
    acceptor_.reset();
  }
  ++listenGeneration_;
  std::error_code fsEc;
  fs::remove(socketPath_, fsEc);
  buffer_.clear();
  discardingLongLine_ = false;
  decoder_.clear();
  isReady_ = false;
  readyPid_ = 0;
  completeWait(false);
}

}  // namespace twk::daemon
