#pragma once

#include "util/asio.h"

#include <deque>
#include <memory>

namespace twk::daemon {

// Operations whose coroutines must not interleave at their suspension points
// take turns, in arrival order. Touched only on the strand it was made with.
class Turns {
 public:
  explicit Turns(Executor strand) : strand_(std::move(strand)) {}

  Awaitable<> acquire() {
    if (!busy_) {
      busy_ = true;
      co_return;
    }
    auto turn = std::make_shared<net::steady_timer>(strand_, net::steady_timer::time_point::max());
    waiting_.push_back(turn);
    boost::system::error_code ec;
    co_await turn->async_wait(net::redirect_error(net::use_awaitable, ec));
    // Handed over by release(): busy_ stays set.
  }

  void release() {
    if (waiting_.empty()) {
      busy_ = false;
      return;
    }
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    next->cancel();
  }

 private:
  Executor strand_;
  bool busy_ = false;
  std::deque<std::shared_ptr<net::steady_timer>> waiting_;
};

}  // namespace twk::daemon
