#pragma once

#include <utility>  // Boost 1.74's Asio headers rely on it without including it

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "api/json_replies.h"

namespace twk::devbackend {

namespace net = boost::asio;

// Bounds on what one client may make us hold.
inline constexpr std::size_t kBodyLimit = 64 * 1024;
inline constexpr std::size_t kHeaderLimit = 16 * 1024;
inline constexpr std::chrono::seconds kIdleTimeout{30};

// HTTP/1.1 with keep-alive on 127.0.0.1; requests are answered one at a time per connection.
class HttpServer {
 public:
  using Handler = std::function<Response(const Request&)>;

  // Binds at once, so port() is known before start(); port 0 picks a free one.
  HttpServer(net::io_context& ioc, std::uint16_t port, Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  void start();
  void stop();

 private:
  class Listener;
  std::shared_ptr<Listener> listener_;
  std::uint16_t port_ = 0;
};

}  // namespace twk::devbackend
