#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/json_replies.h"
#include "store/lockout_store.h"

namespace twk::devbackend {

struct LockoutLimits {
  // Wrong secrets in a row for one key before it is locked out.
  int maxFailures = 5;
  std::int64_t lockoutMs = 15 * 60 * 1000;
};

// Stops guessing: after `maxFailures` wrong secrets in a row for one key, that key is refused
// with 429 "Too many wrong <what>. Please try again in N minutes." until `lockoutMs` has passed,
// whatever it sends; then the count starts again. A right secret clears the count.
class Lockout {
 public:
  Lockout(Database& db, std::string scope, std::string what, std::function<std::int64_t()> clock,
          LockoutLimits limits = {});

  // The 429 reply while `key` is locked out; clears a lock-out that has passed.
  std::optional<Response> refusal(const Request& req, const std::string& key);
  // Counts a wrong secret; the 429 reply when it is the one that locks `key` out.
  std::optional<Response> failed(const Request& req, const std::string& key);
  void succeeded(const std::string& key);

 private:
  LockoutStore store_;
  std::string what_;
  std::function<std::int64_t()> clock_;
  LockoutLimits limits_;
};

// The key of an address: the SHA-256 of its normalised form, so that unknown addresses are
// counted and locked out just like known ones, and the store holds no address in the clear.
std::string addressKey(std::string_view email);

}  // namespace twk::devbackend
