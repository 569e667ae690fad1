#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

namespace twk::daemon {

// Connections that each hold a descriptor, bounded in number: past the bound
// the one idle the longest is closed. A real client speaks soon after it
// connects (its upgrade request, its commands, its answers to pings), so
// idle connections make way for it; refusing the newest instead would let a
// few hundred silent ones lock every client out.
// Used from the listeners and from every connection's strand.
class ConnectionBound {
 public:
  using Ticket = std::uint64_t;  // never 0

  explicit ConnectionBound(std::size_t limit) : limit_(limit) {}

  // `close` ends the connection when it is pushed out; it runs on the
  // caller's thread, outside the lock.
  Ticket add(std::function<void()> close);
  // The connection was heard from: it is now the last to make way.
  void touch(Ticket ticket);
  // It ended, or no longer counts here.
  void remove(Ticket ticket);
  std::size_t limit() const { return limit_; }

 private:
  struct Entry {
    Ticket ticket;
    std::function<void()> close;
  };

  const std::size_t limit_;
  std::mutex mutex_;
  Ticket next_ = 1;
  std::list<Entry> idlest_;  // longest idle first
  std::unordered_map<Ticket, std::list<Entry>::iterator> entries_;
};

}  // namespace twk::daemon
