#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace twk::agent {

// How many idle upstream connections one engine context keeps per destination and in all,
// and for how long. Servers commonly close idle keep-alive connections after 60 s or more; a
// connection kept past a server's close is found stale when taken and opened anew.
inline constexpr std::size_t kPooledPerDestination = 8;
inline constexpr std::size_t kPooledPerContext = 32;
inline constexpr auto kPooledIdleTime = std::chrono::seconds(30);

// Idle upstream connections of one engine context, by destination, for any client connection
// of that context to carry its next request on. A new client connection to a host seen a
// moment ago then costs one TLS handshake (ours with the browser) rather than two, and an idle
// client connection holds no upstream connection of its own. Lives and dies with its context,
// whose thread is the only one to use it.
template <class Stream>
class UpstreamPool : public boost::asio::execution_context::service {
 public:
  using Clock = std::chrono::steady_clock;
  static inline boost::asio::execution_context::id id;

  struct Idle {
    std::unique_ptr<Stream> stream;
    // When the last response on it ended.
    Clock::time_point lastAnswer;
    // Its socket's identity for a deadline (Deadline::socketId), taken once per connection.
    std::uint64_t socketId = 0;
  };

  explicit UpstreamPool(boost::asio::execution_context& context) : service(context) {}

  static UpstreamPool& of(const boost::asio::any_io_executor& executor) {
    return boost::asio::use_service<UpstreamPool>(
        boost::asio::query(executor, boost::asio::execution::context));
  }

  // Keeps an idle connection for key. A full pool lets its oldest go (and closes it): the
  // newest is the likeliest to carry a next request, and a pool that kept the old ones would
  // take nothing more once a user had seen many sites in a short while.
  void put(const std::string& key, Idle idle) {
    if (auto it = byKey_.find(key);
        it != byKey_.end() && it->second.size() >= kPooledPerDestination) {
      it->second.erase(it->second.begin());
      --count_;
    } else if (count_ >= kPooledPerContext) {
      dropOldest();
    }
    auto& list = byKey_[key];
    if (!timer_) timer_.emplace(idle.stream->get_executor());
    list.push_back(std::move(idle));
    ++count_;
    if (!armed_) arm();
  }

  // The connection parked last for key (the likeliest to be still open), if any.
  std::optional<Idle> take(const std::string& key) {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return std::nullopt;
    Idle idle = std::move(it->second.back());
    it->second.pop_back();
    if (it->second.empty()) byKey_.erase(it);
    --count_;
    return idle;
  }

  std::size_t size() const { return count_; }

 private:
  void shutdown() override {
    byKey_.clear();
    count_ = 0;
    timer_.reset();
  }

  // Runs only while something is parked, so an idle agent does not wake up for it.
  void arm() {
    armed_ = true;
    timer_->expires_after(kPooledIdleTime / 4);
    timer_->async_wait([this](const boost::system::error_code& ec) {
      if (ec) return;
      armed_ = false;
      prune();
      if (count_ > 0) arm();
    });
  }

  void prune() {
    const auto oldest = Clock::now() - kPooledIdleTime;
    for (auto it = byKey_.begin(); it != byKey_.end();) {
      auto& list = it->second;
      // Oldest first: parked in order.
      auto fresh = std::find_if(list.begin(), list.end(),
                                [&](const Idle& idle) { return idle.lastAnswer >= oldest; });
      count_ -= static_cast<std::size_t>(fresh - list.begin());
      list.erase(list.begin(), fresh);
      it = list.empty() ? byKey_.erase(it) : std::next(it);
    }
  }

  // Lists are in parking order, so the oldest is at the front of one of them.
  void dropOldest() {
    auto oldest = byKey_.end();
    for (auto it = byKey_.begin(); it != byKey_.end(); ++it) {
      if (!it->second.empty() && (oldest == byKey_.end() || it->second.front().lastAnswer <
                                                                oldest->second.front().lastAnswer))
        oldest = it;
    }
    if (oldest == byKey_.end()) return;
    oldest->second.erase(oldest->second.begin());
    --count_;
    if (oldest->second.empty()) byKey_.erase(oldest);
  }

  std::unordered_map<std::string, std::vector<Idle>> byKey_;
  std::size_t count_ = 0;
  std::optional<boost::asio::steady_timer> timer_;
  bool armed_ = false;
};

}  // namespace twk::agent
