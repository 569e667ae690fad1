#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace twk {

// Connections accepted but not yet upgraded, oldest first. Each holds a
// descriptor and has given nothing yet, so their number is bounded: past the
// bound the oldest is closed. A real client sends its upgrade request right
// after connecting and is through long before it could become the oldest, so
// idle connections cannot keep it out; refusing the newest instead would let
// a few hundred of them lock every client out.
// Used from the listeners and from every connection's strand.
class PendingUpgrades {
 public:
  using Ticket = std::uint64_t;

  explicit PendingUpgrades(std::size_t limit) : limit_(limit) {}

  // `close` ends the connection when it is pushed out; it runs on the
  // caller's thread, outside the lock.
  Ticket add(std::function<void()> close);
  // The connection's request came (or it ended): it no longer counts.
  void remove(Ticket ticket);
  std::size_t limit() const { return limit_; }

 private:
  const std::size_t limit_;
  std::mutex mutex_;
  Ticket next_ = 0;
  std::map<Ticket, std::function<void()>> waiting_;
};

}  // namespace twk
