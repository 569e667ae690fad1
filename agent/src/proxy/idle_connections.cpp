#include "proxy/idle_connections.h"

#include <boost/asio/post.hpp>

namespace twk::agent {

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
  std::lock_guard lock(mutex_);
  ++slot.wait_;
  slot.listed_ = true;
  slot.prev_ = newest_;
  slot.next_ = nullptr;
  (newest_ ? newest_->next_ : oldest_) = &slot;
  newest_ = &slot;
  ++size_;
}

void IdleConnections::leave(Slot& slot) {
  std::lock_guard lock(mutex_);
  unlistLocked(slot);
}

void IdleConnections::unlistLocked(Slot& slot) {
  if (!slot.listed_) return;
  (slot.prev_ ? slot.prev_->next_ : oldest_) = slot.next_;
  (slot.next_ ? slot.next_->prev_ : newest_) = slot.prev_;
  slot.prev_ = slot.next_ = nullptr;
  slot.listed_ = false;
  --size_;
}

bool IdleConnections::closeLongestIdle() {
  std::shared_ptr<Slot> victim;
  std::uint64_t wait = 0;
  {
    std::lock_guard lock(mutex_);
    if (!oldest_) return false;
    // A listed slot is alive: its connection unlists it before it goes.
    victim = oldest_->shared_from_this();
    wait = victim->wait_;
    unlistLocked(*victim);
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
  std::lock_guard lock(mutex_);
  return size_;
}

}  // namespace twk::agent
