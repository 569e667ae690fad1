#include "proxy/transparent/transparent_listener.h"

#include <cerrno>
#include <charconv>
#include <span>
#include <stdexcept>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "twk/common/capture_contract.h"
#include "twk/common/daemon_contract.h"

#include "proxy/await_error.h"
#include "proxy/connection.h"
#include "proxy/deadline.h"
#include "proxy/spawn_connection.h"
#include "proxy/transparent/client_hello.h"
#include "proxy/transparent/original_destination.h"
#include "proxy/transparent/splice_choice.h"

namespace twk::agent::transparent {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

constexpr int kBacklog = 1024;
// Out of descriptors: wait a little for connections to end instead of spinning on accept.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(50);
// One full TLS record with its header.
constexpr std::size_t kHelloReadSize = 16 * 1024 + 5;

// Reads until the ClientHello is whole; false when the connection is to end: nothing (or not
// all of it) came in time, or what came is no TLS, malformed or too large.
net::awaitable<bool> readClientHello(beast::tcp_stream& stream, Deadline& deadline,
                                     beast::flat_buffer& buffer, ClientHelloReader& reader,
                                     ProxyContext& ctx, IdleConnections::Slot& slot) {
  deadline.expiresAfter(ctx.clientIdleTimeout);
  for (;;) {
    const std::size_t before = buffer.size();
    const auto space = buffer.prepare(kHelloReadSize);
    error_code ec;
    std::size_t n = 0;
    if (before == 0) {
      // Nothing has come yet: until it does, the connection cap may close us.
      IdleConnections::Wait idle(ctx.idle, slot, [&stream] { stream.socket().close(); });
      n = co_await stream.async_read_some(space, onError(ec));
    } else {
      n = co_await stream.async_read_some(space, onError(ec));
    }
    if (ec) co_return false;
    buffer.commit(n);
    const auto* bytes = static_cast<const unsigned char*>(buffer.data().data()) + before;
    switch (reader.feed(std::span(bytes, n))) {
      case ClientHelloReader::Status::NeedMore:
        continue;
      case ClientHelloReader::Status::Complete:
        co_return true;
      default:
        co_return false;
    }
  }
}

}  // namespace

unsigned short parseTransparentPort(const std::string& text) {
  unsigned port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535)
    throw std::invalid_argument(std::string(common::kEnvAgentTransparentPort) +
                                " is not a port: " + text);
  return static_cast<unsigned short>(port);
}

TransparentListener::TransparentListener(EnginePool& pool, std::shared_ptr<ProxyContext> ctx)
    : pool_(pool), ctx_(std::move(ctx)), probe_(opensslVersion(ctx_->options.serverMin)) {}

void TransparentListener::listen(unsigned short port,
                                 const std::vector<unsigned short>& agentPorts) {
  agentPorts_ = agentPorts;
  agentPorts_.push_back(port);
  for (const char* address : {"127.0.0.1", "::1"}) {
    const tcp::endpoint endpoint(net::ip::make_address(address), port);
    auto& acceptor = acceptors_.emplace_back(pool_.at(0));
    error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec && endpoint.address().is_v6()) acceptor.set_option(net::ip::v6_only(true), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (endpoint.address().is_v6() &&
        (ec == net::error::address_family_not_supported ||
         ec == error_code(EADDRNOTAVAIL, boost::system::system_category()))) {
      ctx_->events.info("transparent listener without ::1: " + ec.message());
      acceptors_.pop_back();
      continue;
    }
    if (!ec) acceptor.listen(kBacklog, ec);
    if (ec)
      throw boost::system::system_error(ec, std::string("transparent listener on ") + address);
    net::co_spawn(acceptor.get_executor(), accept(acceptor), net::detached);
  }
}

void TransparentListener::close() {
  for (auto& acceptor : acceptors_) {
    net::post(acceptor.get_executor(), [&acceptor] {
      error_code ec;
      acceptor.close(ec);
    });
  }
}

net::awaitable<void> TransparentListener::accept(tcp::acceptor& acceptor) {
  for (;;) {
    auto& home = pool_.next();
    tcp::socket socket(home);
    error_code ec;
    co_await acceptor.async_accept(socket, onError(ec));
    if (ec) {
      if (!acceptor.is_open()) co_return;
      if (ec == net::error::operation_aborted || ec == net::error::bad_descriptor) {
        ctx_->events.sessionError(common::kProxyEvent, "LISTENER_FAILED");
        co_return;
      }
      net::steady_timer t(acceptor.get_executor(), kAcceptRetryDelay);
      co_await t.async_wait(onError(ec));
      continue;
    }
    // Made on the connection's own thread, as in ProxyServer.
    spawnConnection(
        home, [this, socket = std::move(socket)]() mutable { return serve(std::move(socket)); });
  }
}

net::awaitable<void> TransparentListener::serve(tcp::socket socket) {
  const ConnectionAdmission admission(*ctx_);
  try {
    // A TLS client has no place for a refusal page: it is closed.
    if (admission.refused()) co_return;
    const auto original = originalDestination(socket);
    if (!original || reachesAgent(*original, agentPorts_)) co_return;
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const auto exec = socket.get_executor();
    beast::tcp_stream stream(std::move(socket));
    auto slot = std::make_shared<IdleConnections::Slot>(exec);
    Deadline deadline(exec);
    deadline.watch(stream.socket().native_handle());
    beast::flat_buffer buffer;
    if (original->port() == 80) {
      co_await serveRedirectedHttp(std::move(stream), deadline, buffer, *original, *ctx_, *slot);
      co_return;
    }
    ClientHelloReader reader;
    if (!co_await readClientHello(stream, deadline, buffer, reader, *ctx_, *slot)) co_return;
    // What comes next keeps time-outs of its own.
    deadline.disarm();
    const ClientHello& hello = reader.hello();
    const std::string name = hello.serverName.value_or(original->address().to_string());
    const auto policy = ctx_->policy.get();
    TlsHandling handling =
        chooseTlsHandling(*policy, ctx_->ignoreHosts, hello, name, original->port());
    if (handling == TlsHandling::Probe) {
      const auto names = co_await probe_.namesFor(name, *original, *ctx_);
      // A site that could not be asked is intercepted: its answer is then judged.
      handling = names && certificateAllowsSplice(*policy, *names) ? TlsHandling::Splice
                                                                   : TlsHandling::Intercept;
    }
    if (handling == TlsHandling::Splice) {
      co_await serveSpliced(std::move(stream), deadline, buffer, name, *original, *ctx_);
    } else {
      co_await serveRedirectedTls(std::move(stream), deadline, buffer, name, *original, *ctx_,
                                  *slot);
    }
  } catch (const std::exception& e) {
    // A connection never takes the engine down with it.
    ctx_->events.info(std::string("connection ended by error: ") + e.what());
  }
}

}  // namespace twk::agent::transparent
