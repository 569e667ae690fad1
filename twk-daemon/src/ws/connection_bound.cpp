#include "ws/connection_bound.h"

#include <vector>

namespace twk::daemon {

ConnectionBound::Ticket ConnectionBound::add(std::function<void()> close) {
  std::vector<std::function<void()>> pushedOut;
  Ticket ticket;
  {
    std::lock_guard lock(mutex_);
    ticket = next_++;
    entries_.emplace(ticket, idlest_.insert(idlest_.end(), Entry{ticket, std::move(close)}));
    while (idlest_.size() > limit_) {
      pushedOut.push_back(std::move(idlest_.front().close));
      entries_.erase(idlest_.front().ticket);
      idlest_.pop_front();
    }
  }
  for (auto& c : pushedOut) c();
  return ticket;
}

void ConnectionBound::touch(Ticket ticket) {
  std::lock_guard lock(mutex_);
  if (const auto at = entries_.find(ticket); at != entries_.end()) {
    idlest_.splice(idlest_.end(), idlest_, at->second);
  }
}

void ConnectionBound::remove(Ticket ticket) {
  std::lock_guard lock(mutex_);
  if (const auto at = entries_.find(ticket); at != entries_.end()) {
    idlest_.erase(at->second);
    entries_.erase(at);
  }
}

}  // namespace twk::daemon
