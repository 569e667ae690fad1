/*
 * Answers nftables scripts from memory and runs nothing. One mutex guards both the recorded
 * scripts and the refusal test, so a test may read or change them while apply() runs on another
 * thread.
 */
#pragma once

#include "redirect/nftables.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace twk::daemon::test {

// Keeps every script it is given; `refuse` decides which fail.
class FakeNftables final : public NftablesProtocol {
 public:
  Awaitable<NftOutcome> apply(std::string script) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back(script);
    // The script is already recorded, so scripts() includes refused ones. The lock is still held
    // here: the predicate must not call back into this object.
    if (refuse_ && refuse_(script)) co_return NftOutcome{1, "Error: refused\n" + script};
    co_return NftOutcome{};
  }

  void refuse(std::function<bool(const std::string&)> which) {
    std::lock_guard lock(mutex_);
    refuse_ = std::move(which);
  }
  std::vector<std::string> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
  std::function<bool(const std::string&)> refuse_;
};

}  // namespace twk::daemon::test
