#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace twk::agent {

// Values by name, at most capacity of them: the one used longest ago goes first. Not
// thread-safe; its owner locks around it.
template <class V>
class LruMap {
 public:
  // The index is sized for a full map at once: filling it then never rehashes.
  explicit LruMap(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
    index_.reserve(capacity_);
  }

  // The value kept for key, now the most recently used; null when there is none.
  V* find(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->second;
  }

  // Keeps value for key, replacing what was there; the value as kept.
  V& put(const std::string& key, V value) {
    if (V* kept = find(key)) {
      *kept = std::move(value);
      return *kept;
    }
    order_.emplace_front(key, std::move(value));
    index_[key] = order_.begin();
    while (order_.size() > capacity_) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    return order_.front().second;
  }

  std::size_t size() const { return order_.size(); }

 private:
  std::size_t capacity_;
  std::list<std::pair<std::string, V>> order_;  // most recent first
  std::unordered_map<std::string, typename decltype(order_)::iterator> index_;
};

}  // namespace twk::agent
