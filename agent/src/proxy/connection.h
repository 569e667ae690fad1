#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/beast/core/basic_stream.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "proxy/proxy_context.h"

namespace twk::agent {

using UnixStream = boost::beast::basic_stream<boost::asio::local::stream_protocol>;

// Serves one client connection (TCP port or capture socket) until it ends. Runs on the
// connection's own single-threaded context; never throws.
boost::asio::awaitable<void> serveClient(boost::beast::tcp_stream stream,
                                         std::shared_ptr<ProxyContext> ctx);
boost::asio::awaitable<void> serveClient(UnixStream stream, std::shared_ptr<ProxyContext> ctx);

}  // namespace twk::agent
