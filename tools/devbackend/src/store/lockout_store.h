#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/sqlite.h"

namespace twk::devbackend {

// The count of wrong secrets in a row per key and the lock-out it led to, kept apart by scope
// (reset codes, passwords) so that guessing one kind never locks the other. Shares the backend's
// connection and its single owner thread.
class LockoutStore {
 public:
  struct Failures {
    int count = 0;
    std::optional<std::int64_t> lockedUntilMs;
  };

  LockoutStore(Database& db, std::string scope);

  Failures failures(std::string_view key);
  void setFailures(std::string_view key, const Failures& failures);
  void clearFailures(std::string_view key);

 private:
  Database& db_;
  std::string scope_;
};

}  // namespace twk::devbackend
