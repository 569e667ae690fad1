#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <chrono>
#include <string>

#include <nghttp2/nghttp2.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

// What the client and server sessions share of their nghttp2 plumbing.
namespace twk::agent::h2::detail {

// A name and value that outlive the nghttp2 call taking them.
inline nghttp2_nv field(const std::string& name, const std::string& value) {
  return {reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
          reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(),
          value.size(), NGHTTP2_NV_FLAG_NONE};
}

// Waits until ready() holds, woken by cancelling signal; false once timeout has passed.
template <class Pred>
boost::asio::awaitable<bool> waitUntil(boost::asio::steady_timer& signal, Pred ready,
                                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) co_return false;
    signal.expires_at(deadline);
    boost::system::error_code ec;
    co_await signal.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
  }
  co_return true;
}

}  // namespace twk::agent::h2::detail
