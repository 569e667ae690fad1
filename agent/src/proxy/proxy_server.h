#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <filesystem>
#include <memory>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "proxy/engine_pool.h"
#include "proxy/proxy_context.h"

namespace twk::agent {

// The listening side of the engine: the loopback TCP port and the capture socket, both
// speaking the same forward-proxy protocol.
class ProxyServer {
 public:
  ProxyServer(EnginePool& pool, std::shared_ptr<ProxyContext> ctx);

  // Binds and starts accepting; returns the bound port. Throws on failure.
  unsigned short listenTcp(const std::string& address, unsigned short port);
  void listenUnix(const std::filesystem::path& path);

  // Stops accepting and removes the capture socket file. Safe from any thread once.
  void close();

 private:
  boost::asio::awaitable<void> acceptTcp();
  boost::asio::awaitable<void> acceptUnix();

  EnginePool& pool_;
  std::shared_ptr<ProxyContext> ctx_;
  std::optional<boost::asio::ip::tcp::acceptor> tcp_;
  std::optional<boost::asio::local::stream_protocol::acceptor> unix_;
  std::filesystem::path unixPath_;
};

}  // namespace twk::agent
