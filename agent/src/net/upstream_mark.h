#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <atomic>
#include <chrono>
#include <functional>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/system/error_code.hpp>

namespace twk::agent {

// Puts the agreed SO_MARK on every socket the agent opens towards a site or a service: the
// redirector lets marked connections pass, so the agent's own way out never comes back to it.
// Marking needs CAP_NET_ADMIN; an agent without it (not run as root) goes on unmarked, which it
// says once. Thread-safe.
class UpstreamMark {
 public:
  using Note = std::function<void(std::string_view)>;
  explicit UpstreamMark(Note note = {});

  // Marks an open socket before its connect.
  void apply(int fd) const;

 private:
  Note note_;
  mutable std::atomic<bool> told_{false};
};

// Connects to the first of endpoints that accepts, each attempt on a fresh socket marked before
// it connects; all attempts together end with beast::error::timeout after timeout.
boost::asio::awaitable<boost::system::error_code> connectMarked(
    boost::beast::tcp_stream& stream, const std::vector<boost::asio::ip::tcp::endpoint>& endpoints,
    const UpstreamMark& mark, std::chrono::steady_clock::duration timeout);

}  // namespace twk::agent
