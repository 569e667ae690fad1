/*
 * Keys waiting connections by rising ticket, so the map's first entry is the oldest and goes
 * first.
 */
#include "ws/pending_upgrades.h"

#include <vector>

namespace twk {

PendingUpgrades::Ticket PendingUpgrades::add(std::function<void()> close) {
  std::vector<std::function<void()>> pushedOut;
  Ticket ticket;
  {
    std::lock_guard lock(mutex_);
    ticket = next_++;
    waiting_.emplace(ticket, std::move(close));
    while (waiting_.size() > limit_) {
      pushedOut.push_back(std::move(waiting_.begin()->second));
      waiting_.erase(waiting_.begin());
    }
  }
  // Run after unlocking: a close that calls remove() would otherwise deadlock on mutex_.
  for (auto& c : pushedOut) c();
  return ticket;
}

void PendingUpgrades::remove(Ticket ticket) {
  std::lock_guard lock(mutex_);
  waiting_.erase(ticket);
}

}  // namespace twk
