#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/basic_stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "proxy/deadline.h"
#include "proxy/proxy_context.h"

namespace twk::agent {

using UnixStream = boost::beast::basic_stream<boost::asio::local::stream_protocol>;

// Serves one client connection (TCP port or capture socket) until it ends. Runs on the
// connection's own single-threaded context; never throws.
boost::asio::awaitable<void> serveClient(boost::beast::tcp_stream stream,
                                         std::shared_ptr<ProxyContext> ctx);
boost::asio::awaitable<void> serveClient(UnixStream stream, std::shared_ptr<ProxyContext> ctx);

// Connections the transparent listener took in, counted in and given their idle slot, once it
// knows where they were going (`original`) and what their first bytes named. `buffer` holds
// what was read of them so far; `deadline` watches the client's socket.

// TLS, intercepted: a leaf of our root for `name` (the ClientHello's server name, or the address
// when it gave none), every request judged, upstream to `original` with its certificate checked
// against the name the client asked for.
boost::asio::awaitable<void> serveRedirectedTls(boost::beast::tcp_stream stream, Deadline& deadline,
                                                boost::beast::flat_buffer& buffer,
                                                const std::string& name,
                                                const boost::asio::ip::tcp::endpoint& original,
                                                ProxyContext& ctx, IdleConnections::Slot& slot);
// Plain HTTP: each request judged by the name in its Host field, forwarded to `original`.
boost::asio::awaitable<void> serveRedirectedHttp(boost::beast::tcp_stream stream,
                                                 Deadline& deadline,
                                                 boost::beast::flat_buffer& buffer,
                                                 const boost::asio::ip::tcp::endpoint& original,
                                                 ProxyContext& ctx, IdleConnections::Slot& slot);
// Spliced: the client's bytes go to `original` as they are; `name` names the flow in the log.
boost::asio::awaitable<void> serveSpliced(boost::beast::tcp_stream stream, Deadline& deadline,
                                          boost::beast::flat_buffer& buffer,
                                          const std::string& name,
                                          const boost::asio::ip::tcp::endpoint& original,
                                          ProxyContext& ctx);

}  // namespace twk::agent
