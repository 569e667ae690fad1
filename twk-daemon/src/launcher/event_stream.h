#pragma once

#include "util/asio.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace twk::daemon {

// One subscriber's stream of agent event lines. Unbounded: a line handed to
// it stays queued until the consumer takes it. Pushing never blocks and is
// safe from any thread; `next()` runs on the consumer's executor.
class EventStream : public std::enable_shared_from_this<EventStream> {
 public:
  explicit EventStream(Executor consumer);

  void push(std::string line);

  // The next line, or nothing once the stream is finished.
  Awaitable<std::optional<std::string>> next();

  // Resumes once every line pushed so far has been taken by `next()` (or the
  // stream has finished). Runs on the consumer's executor.
  Awaitable<> drained();

  // Ends the stream from the consumer's side; the launcher forgets it.
  void finish();
  bool finished() const;

  void setOnFinish(std::function<void()> cb);

 private:
  Executor executor_;
  net::steady_timer wake_;
  net::steady_timer drained_;  // never expires; cancelled when the queue empties
  mutable std::mutex mutex_;
  std::deque<std::string> queue_;
  bool finished_ = false;
  std::function<void()> onFinish_;
};

}  // namespace twk::daemon
