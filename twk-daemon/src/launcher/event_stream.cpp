/*
 * Hands lines from pushing threads to one consumer coroutine. The mutex guards the queue and the
 * finished flag, while two timers that never expire serve as signals: cancelling one wakes its
 * waiter, which then checks the state again.
 */
#include "launcher/event_stream.h"

namespace twk::daemon {

EventStream::EventStream(Executor consumer)
    : executor_(std::move(consumer)),
      wake_(executor_, net::steady_timer::time_point::max()),
      drained_(executor_, net::steady_timer::time_point::max()) {}

void EventStream::push(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    queue_.push_back(std::move(line));
  }
  // Timers are not thread-safe, so the cancel is posted to the consumer's executor. If nobody
  // waits it does nothing, and next() finds the line in the queue.
  net::post(executor_, [self = shared_from_this()] { self->wake_.cancel(); });
}

Awaitable<std::optional<std::string>> EventStream::next() {
  auto self = shared_from_this();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (finished_) co_return std::nullopt;
      if (!queue_.empty()) {
        auto line = std::move(queue_.front());
        queue_.pop_front();
        if (queue_.empty()) drained_.cancel();
        co_return line;
      }
    }
    wake_.expires_at(net::steady_timer::time_point::max());
    boost::system::error_code ec;
    co_await wake_.async_wait(net::redirect_error(net::use_awaitable, ec));
  }
}

Awaitable<> EventStream::drained() {
  auto self = shared_from_this();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (finished_ || queue_.empty()) co_return;
    }
    boost::system::error_code ec;
    // Cancelling ends the wait with an error; redirect_error keeps it from being thrown.
    co_await drained_.async_wait(net::redirect_error(net::use_awaitable, ec));
  }
}

void EventStream::finish() {
  std::function<void()> cb;
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    queue_.clear();
    // Moved out to run after the lock is released, so the callback may use this stream without
    // deadlock.
    cb = std::move(onFinish_);
  }
  net::post(executor_, [self = shared_from_this()] {
    self->wake_.cancel();
    self->drained_.cancel();
  });
  if (cb) cb();
}

bool EventStream::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

void EventStream::setOnFinish(std::function<void()> cb) {
  std::lock_guard lock(mutex_);
  onFinish_ = std::move(cb);
}

}  // namespace twk::daemon
