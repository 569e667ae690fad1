/*
 * Counts wrong secrets per key in the store and turns a full count into a timed refusal. Callers
 * ask for a refusal before they check a secret, then report the outcome as failed or succeeded.
 */
#include "api/lockout.h"

#include "crypto/secrets.h"
#include "store/backend_store.h"

namespace twk::devbackend {

Lockout::Lockout(Database& db, std::string scope, std::string what,
                 std::function<std::int64_t()> clock, LockoutLimits limits)
    : store_(db, std::move(scope)),
      what_(std::move(what)),
      clock_(std::move(clock)),
      limits_(limits) {}

std::optional<Response> Lockout::refusal(const Request& req, const std::string& key) {
  const auto failures = store_.failures(key);
  if (!failures.lockedUntilMs) return std::nullopt;
  const auto now = clock_();
  if (now >= *failures.lockedUntilMs) {
    store_.clearFailures(key);
    return std::nullopt;
  }
  // Rounds up to whole minutes: 1 ms left reads as 1 minute, 60,001 ms as 2, so the wait is not
  // understated.
  const auto minutes = (*failures.lockedUntilMs - now + 59'999) / 60'000;
  return errorReply(req, http::status::too_many_requests,
                    "Too many wrong " + what_ + ". Please try again in " + std::to_string(minutes) +
                        (minutes == 1 ? " minute." : " minutes."));
}

std::optional<Response> Lockout::failed(const Request& req, const std::string& key) {
  auto failures = store_.failures(key);
  ++failures.count;
  if (failures.count >= limits_.maxFailures) failures.lockedUntilMs = clock_() + limits_.lockoutMs;
  store_.setFailures(key, failures);
  // Reads back the record just saved, so the 429 appears only once the count has set a lock time;
  // earlier failures give none.
  return refusal(req, key);
}

void Lockout::succeeded(const std::string& key) { store_.clearFailures(key); }

std::string addressKey(std::string_view email) { return sha256Hex(normalizeEmail(email)); }

}  // namespace twk::devbackend
