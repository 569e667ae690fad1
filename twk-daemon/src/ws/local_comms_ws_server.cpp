#include "ws/local_comms_ws_server.h"

#include "platform/descriptor_limit.h"

#include "twk/common/log_text.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace twk::daemon {

using boost::system::error_code;
using net::ip::tcp;

namespace {

std::size_t pendingUpgradeLimit(std::size_t openFiles) {
  return std::clamp(openFiles / 4, LocalCommsWsServer::kMinPendingUpgrades,
                    LocalCommsWsServer::kMaxPendingUpgrades);
}

std::size_t clientLimit(std::size_t openFiles, std::size_t pending) {
  const std::size_t taken = pending + kReservedDescriptors;
  return std::clamp(openFiles > taken ? openFiles - taken : 0, LocalCommsWsServer::kMinClients,
                    LocalCommsWsServer::kMaxClients);
}

// Asio opens and accepts sockets without close-on-exec. The agent the daemon
// spawns would then keep every client connection open after the daemon
// closed it, and after RESTART hold the listener, so the next daemon could
// not bind its port.
void closeOnExec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// Accepts with close-on-exec set at once: a spawn on another thread between
// accepting and setting it would still take the connection along.
error_code acceptCloseOnExec(tcp::acceptor& acceptor, const tcp& protocol, tcp::socket& socket) {
  const int fd =
      ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return error_code(errno, boost::system::system_category());
  error_code ec;
  socket.assign(protocol, fd, ec);
  if (ec) ::close(fd);
  return ec;
}

}  // namespace

LocalCommsWsServer::LocalCommsWsServer(net::io_context& ioc,
                                       std::shared_ptr<AgentLauncherProtocol> agentLauncher,
                                       std::shared_ptr<LoggerProtocol> logger,
                                       std::shared_ptr<const DaemonServices> services,
                                       std::uint16_t port)
    : ioc_(ioc),
      agentLauncher_(std::move(agentLauncher)),
      logger_(std::move(logger)),
      services_(std::move(services)),
      port_(port) {}

void LocalCommsWsServer::start() {
  const std::size_t openFiles = openFileLimit();
  pending_ = std::make_shared<ConnectionBound>(pendingUpgradeLimit(openFiles));
  clients_ = std::make_shared<ConnectionBound>(clientLimit(openFiles, pending_->limit()));
  trimmer_ = std::make_shared<HeapTrimmer>(ioc_, logger_);
  auto open = [&](const net::ip::address& address) {
    auto acceptor = std::make_shared<tcp::acceptor>(ioc_);
    const tcp::endpoint endpoint(address, port_);
    acceptor->open(endpoint.protocol());
    closeOnExec(acceptor->native_handle());
    acceptor->set_option(net::socket_base::reuse_address(true));
    if (address.is_v6()) acceptor->set_option(net::ip::v6_only(true));
    acceptor->bind(endpoint);
    acceptor->listen(net::socket_base::max_listen_connections);
    return acceptor;
  };
  // Loopback only: the daemon runs as root and must not be reachable from
  // the network.
  auto v4 = open(net::ip::address_v4::loopback());
  // Port 0 lets the system choose (tests); IPv6 then takes the same one.
  if (port_ == 0) port_ = v4->local_endpoint().port();
  net::co_spawn(ioc_, acceptLoop(v4), net::detached);
  try {
    net::co_spawn(ioc_, acceptLoop(open(net::ip::address_v6::loopback())), net::detached);
  } catch (const boost::system::system_error& e) {
    // A machine without IPv6 still serves "localhost" through 127.0.0.1.
    const auto description = common::escapeForLog(e.code().message());
    logger_->logError("Listener failed: " + description, description);
  }
  logger_->logInfo("WebSocket server started at ws://localhost:" + std::to_string(port_) + "/ws/");
}

void LocalCommsWsServer::acceptFailed(const error_code& ec) {
  std::lock_guard lock(acceptMutex_);
  ++acceptFailures_;
  if (episodeLogged_) return;
  // An episode this soon after the last logged one is said only once it has
  // lasted the quiet period, so a long one is never left unsaid.
  const auto now = std::chrono::steady_clock::now();
  if (lastLogged_ != std::chrono::steady_clock::time_point{} &&
      now - lastLogged_ < kAcceptQuietPeriod) {
    return;
  }
  episodeLogged_ = true;
  lastLogged_ = now;
  const auto description = common::escapeForLog(ec.message());
  logger_->logError("Listener failed: " + description, description);
}

void LocalCommsWsServer::acceptWorked() {
  std::lock_guard lock(acceptMutex_);
  if (acceptFailures_ == 0) return;
  if (episodeLogged_) {
    logger_->logInfo("Listener accepting again after " + std::to_string(acceptFailures_) +
                     " failed attempts");
  }
  acceptFailures_ = 0;
  episodeLogged_ = false;
}

Awaitable<> LocalCommsWsServer::acceptLoop(std::shared_ptr<tcp::acceptor> acceptor) {
  // A run of failed accepts is one episode, logged when it begins and when it
  // ends: running out of descriptors must not flood the log.
  bool failing = false;
  std::chrono::milliseconds retry = kAcceptRetryFirst;
  const auto protocol = acceptor->local_endpoint().protocol();
  for (;;) {
    tcp::socket socket(net::make_strand(ioc_));
    error_code ec;
    co_await acceptor->async_wait(tcp::acceptor::wait_read,
                                  net::redirect_error(net::use_awaitable, ec));
    if (!ec) ec = acceptCloseOnExec(*acceptor, protocol, socket);
    // Woken with nothing left to accept, or the peer gave up while queued.
    if (ec == net::error::would_block || ec == net::error::try_again ||
        ec == net::error::connection_aborted || ec == net::error::interrupted) {
      continue;
    }
    if (ec) {
      if (ec == net::error::operation_aborted) co_return;
      failing = true;
      acceptFailed(ec);
      co_await pause(retry);
      retry = std::min(retry * 2, kAcceptRetryMax);
      continue;
    }
    if (failing) {
      failing = false;
      retry = kAcceptRetryFirst;
      acceptWorked();
    }
    // Small frames, often one right after another (a reply, then the agent's
    // first event): Nagle would hold the second for the peer's delayed ACK.
    socket.set_option(tcp::no_delay(true), ec);
    std::make_shared<ConnectionHandler>(std::move(socket), agentLauncher_, logger_, services_,
                                        pending_, clients_, trimmer_)
        ->start();
  }
}

}  // namespace twk::daemon
