#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>

#include <chrono>
#include <type_traits>

namespace twk::daemon {

namespace net = boost::asio;
using Executor = net::any_io_executor;
using Strand = net::strand<net::io_context::executor_type>;

template <typename T = void>
using Awaitable = net::awaitable<T>;

// Pauses the calling coroutine; a cancelled pause counts as elapsed.
inline Awaitable<> pause(std::chrono::steady_clock::duration d) {
  auto executor = co_await net::this_coro::executor;
  net::steady_timer timer(executor, d);
  boost::system::error_code ec;
  co_await timer.async_wait(net::redirect_error(net::use_awaitable, ec));
}

namespace detail {
template <typename F>
Awaitable<std::invoke_result_t<F&>> invokeAsCoroutine(F f) {
  if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
    f();
    co_return;
  } else {
    co_return f();
  }
}
}  // namespace detail

// Runs `f` on `strand` and resumes the caller with its result.
//
// GCC 12 miscompiles a lambda expression written inside a co_await
// expression (its captures are destroyed twice), so callers name the lambda
// first: `auto op = [..] {..}; co_await callOn(strand_, op);`. Capturing
// lambda coroutines handed to co_spawn break the same way.
template <typename F>
Awaitable<std::invoke_result_t<F&>> callOn(Strand strand, F f) {
  return net::co_spawn(strand, detail::invokeAsCoroutine(std::move(f)), net::use_awaitable);
}

}  // namespace twk::daemon
