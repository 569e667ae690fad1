#include "proxy/proxy_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "proxy/connection.h"
#include "proxy/spawn_connection.h"
#include "twk/common/daemon_contract.h"

namespace twk::agent {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using local = net::local::stream_protocol;
using boost::system::error_code;

namespace {

constexpr int kBacklog = 1024;
// Out of descriptors: wait a little for connections to end instead of spinning on accept.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(50);

bool isFatalAcceptError(const error_code& ec) {
  return ec == net::error::operation_aborted || ec == net::error::bad_descriptor;
}

}  // namespace

ProxyServer::ProxyServer(EnginePool& pool, std::shared_ptr<ProxyContext> ctx)
    : pool_(pool), ctx_(std::move(ctx)) {}

unsigned short ProxyServer::listenTcp(const std::string& address, unsigned short port) {
  tcp::endpoint ep(net::ip::make_address(address), port);
  tcp_.emplace(pool_.at(0));
  tcp_->open(ep.protocol());
  tcp_->set_option(net::socket_base::reuse_address(true));
  tcp_->bind(ep);
  tcp_->listen(kBacklog);
  net::co_spawn(tcp_->get_executor(), acceptTcp(), net::detached);
  return tcp_->local_endpoint().port();
}

void ProxyServer::listenUnix(const std::filesystem::path& path) {
  // A socket file left by an agent that died is in the way; anything else at the path is not ours.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode))
      throw std::runtime_error(path.string() + " exists and is not a socket");
    ::unlink(path.c_str());
  }
  unix_.emplace(pool_.at(0));
  local::endpoint ep(path.string());
  unix_->open(ep.protocol());
  unix_->bind(ep);
  ::chmod(path.c_str(), 0600);
  unix_->listen(kBacklog);
  unixPath_ = path;
  net::co_spawn(unix_->get_executor(), acceptUnix(), net::detached);
}

void ProxyServer::close() {
  // Closing from another thread is not allowed on a live acceptor; post to its context and
  // remove the file right away, which is what the daemon and the redirector see.
  if (tcp_)
    net::post(tcp_->get_executor(), [this] {
      error_code ec;
      tcp_->close(ec);
    });
  if (unix_)
    net::post(unix_->get_executor(), [this] {
      error_code ec;
      unix_->close(ec);
    });
  if (!unixPath_.empty()) ::unlink(unixPath_.c_str());
}

net::awaitable<void> ProxyServer::acceptTcp() {
  for (;;) {
    auto& home = pool_.next();
    tcp::socket socket(home);
    error_code ec;
    co_await tcp_->async_accept(socket, net::redirect_error(net::use_awaitable, ec));
    if (ec) {
      if (!tcp_->is_open()) co_return;
      if (isFatalAcceptError(ec)) {
        ctx_->events.sessionError(common::kProxyEvent, "LISTENER_FAILED");
        co_return;
      }
      net::steady_timer t(tcp_->get_executor(), kAcceptRetryDelay);
      co_await t.async_wait(net::redirect_error(net::use_awaitable, ec));
      continue;
    }
    // The connection's frames and stream are made on its own thread, from that thread's heap:
    // the accepting thread's heap keeps only what Asio keeps of each socket.
    spawnConnection(home, [socket = std::move(socket), ctx = ctx_]() mutable {
      return serveClient(boost::beast::tcp_stream(std::move(socket)), std::move(ctx));
    });
  }
}

net::awaitable<void> ProxyServer::acceptUnix() {
  for (;;) {
    auto& home = pool_.next();
    local::socket socket(home);
    error_code ec;
    co_await unix_->async_accept(socket, net::redirect_error(net::use_awaitable, ec));
    if (ec) {
      if (!unix_->is_open()) co_return;
      if (isFatalAcceptError(ec)) {
        ctx_->events.sessionError(common::kProxyEvent, "CAPTURE_SOCKET_FAILED");
        co_return;
      }
      net::steady_timer t(unix_->get_executor(), kAcceptRetryDelay);
      co_await t.async_wait(net::redirect_error(net::use_awaitable, ec));
      continue;
    }
    spawnConnection(home, [socket = std::move(socket), ctx = ctx_]() mutable {
      return serveClient(UnixStream(std::move(socket)), std::move(ctx));
    });
  }
}

}  // namespace twk::agent
