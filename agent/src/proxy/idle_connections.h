#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <boost/asio/any_io_executor.hpp>

namespace twk::agent {

// Client connections waiting for their next request, longest idle first. At the connection cap
// the longest idle one is closed to admit a new client (a browser simply opens another), so
// idle keep-alive connections cannot lock new clients out. Only a connection that has nothing
// of its next request yet is listed: never one in the middle of a request or a tunnel.
// Thread-safe; each connection's close runs on the connection's own executor.
//
// A connection enters and leaves the list around every request, so the list is kept in shards
// by the thread that made the slot: a connection's own thread takes only its shard's lock,
// which no other engine thread contends for. Only the close at the cap looks at every shard.
class IdleConnections {
 public:
  // A connection's entry, made once per connection, on the thread that serves it.
  class Slot : public std::enable_shared_from_this<Slot> {
   public:
    explicit Slot(boost::asio::any_io_executor executor);

   private:
    friend class IdleConnections;
    boost::asio::any_io_executor executor_;
    const std::size_t shard_;
    // Guarded by the shard's mutex.
    Slot* prev_ = nullptr;
    Slot* next_ = nullptr;
    bool listed_ = false;
    std::chrono::steady_clock::time_point since_;
    // Counts idle waits, so a close meant for an earlier wait finds nothing to close. Written
    // under the mutex by the connection, read by the close on the same executor.
    std::uint64_t wait_ = 0;
    // Set and cleared on executor_ only.
    std::function<void()> close_;
  };

  // Lists the slot for the span of one idle wait; close ends the wait (run on its executor).
  class Wait {
   public:
    Wait(IdleConnections& list, Slot& slot, std::function<void()> close);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

   private:
    IdleConnections& list_;
    Slot& slot_;
  };

  // Closes the connection idle the longest; false when none is idle.
  bool closeLongestIdle();

  std::size_t size() const;

 private:
  static constexpr std::size_t kShards = 16;

  // One cache line each, so that threads on different shards do not share one.
  struct alignas(64) Shard {
    std::mutex mutex;
    Slot* oldest = nullptr;
    Slot* newest = nullptr;
    std::size_t size = 0;
  };

  void enter(Slot& slot);
  void leave(Slot& slot);
  static void unlistLocked(Shard& shard, Slot& slot);

  mutable std::array<Shard, kShards> shards_;
};

}  // namespace twk::agent
