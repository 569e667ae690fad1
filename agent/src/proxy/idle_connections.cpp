#include "proxy/idle_connections.h"

#include <atomic>

#include <boost/asio/post.hpp>

namespace twk::agent {

namespace {

// Each thread that makes slots gets its own shard, in turn, as long as there are shards.
std::size_t shardOfThisThread(std::size_t shards) {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t mine = next.fetch_add(1, std::memory_order_relaxed);
  return mine % shards;
}

}  // namespace

IdleConnections::Slot::Slot(boost::asio::any_io_executor executor)
    : executor_(std::move(executor)), shard_(shardOfThisThread(kShards)) {}

IdleConnections::Wait::Wait(IdleConnections& list, Slot& slot, std::function<void()> close)
    : list_(list), slot_(slot) {
  slot_.close_ = std::move(close);
  list_.enter(slot_);
}

IdleConnections::Wait::~Wait() {
  list_.leave(slot_);
  slot_.close_ = nullptr;
}

void IdleConnections::enter(Slot& slot) {
  Shard& shard = shards_[slot.shard_];
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(shard.mutex);
  ++slot.wait_;
  slot.listed_ = true;
  slot.since_ = now;
  slot.prev_ = shard.newest;
  slot.next_ = nullptr;
  (shard.newest ? shard.newest->next_ : shard.oldest) = &slot;
  shard.newest = &slot;
  ++shard.size;
}

void IdleConnections::leave(Slot& slot) {
  Shard& shard = shards_[slot.shard_];
  std::lock_guard lock(shard.mutex);
  unlistLocked(shard, slot);
}

void IdleConnections::unlistLocked(Shard& shard, Slot& slot) {
  if (!slot.listed_) return;
  (slot.prev_ ? slot.prev_->next_ : shard.oldest) = slot.next_;
  (slot.next_ ? slot.next_->prev_ : shard.newest) = slot.prev_;
  slot.prev_ = slot.next_ = nullptr;
  slot.listed_ = false;
  --shard.size;
}

bool IdleConnections::closeLongestIdle() {
  std::shared_ptr<Slot> victim;
  std::uint64_t wait = 0;
  {
    // Every shard is held while the oldest of their oldest is chosen and unlisted; the locks
    // are always taken in the same order, and a connection only ever holds its own.
    std::array<std::unique_lock<std::mutex>, kShards> locks;
    Shard* from = nullptr;
    for (std::size_t i = 0; i < kShards; ++i) {
      locks[i] = std::unique_lock(shards_[i].mutex);
      Slot* oldest = shards_[i].oldest;
      if (oldest && (!from || oldest->since_ < from->oldest->since_)) from = &shards_[i];
    }
    if (!from) return false;
    // A listed slot is alive: its connection unlists it before it goes.
    victim = from->oldest->shared_from_this();
    wait = victim->wait_;
    unlistLocked(*from, *victim);
  }
  // By the time this runs the connection may have received a request or ended; it is closed
  // only if it is still in the same idle wait.
  auto close = [victim, wait] {
    if (victim->wait_ != wait || !victim->close_) return;
    auto closeNow = std::move(victim->close_);
    victim->close_ = nullptr;
    closeNow();
  };
  boost::asio::post(victim->executor_, close);
  return true;
}

std::size_t IdleConnections::size() const {
  std::size_t total = 0;
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    total += shard.size;
  }
  return total;
}

}  // namespace twk::agent
