#include "events/decision_log.h"

#include <utility>

#include "twk/common/agent_contract.h"
#include "twk/common/daemon_contract.h"

namespace twk::agent {
namespace {

std::string capped(std::string_view text, std::size_t limit) {
  return std::string(text.substr(0, limit));
}

nlohmann::json line(std::string_view verdict, std::string_view host, std::string_view reason,
                    std::int64_t when, std::int64_t count) {
  return {{common::kEventActionTypeKey, common::kDecisionEvent},
          {common::kDecisionTimeKey, when},
          {common::kDecisionHostKey, host},
          {common::kDecisionVerdictKey, verdict},
          {common::kDecisionReasonKey, reason},
          {common::kDecisionCountKey, count}};
}

}  // namespace

std::int64_t DecisionLog::unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void DecisionLog::note(std::string_view verdict, std::string_view host, std::string_view reason,
                       std::int64_t when) {
  Key key{std::string(verdict), capped(host, kMaxHostLength), capped(reason, kMaxReasonLength)};
  std::lock_guard lock(mutex_);
  auto it = pending_.find(key);
  if (it == pending_.end()) {
    if (pending_.size() >= kMaxItems) {
      if (omitted_.count++ == 0) omitted_.first = when;
      return;
    }
    it = pending_.emplace(std::move(key), Tally{when, 0}).first;
  }
  ++it->second.count;
}

void DecisionLog::flush() {
  std::map<Key, Tally> taken;
  Tally omitted;
  {
    std::lock_guard lock(mutex_);
    taken.swap(pending_);
    omitted = std::exchange(omitted_, Tally{});
  }
  // Written outside the lock: a slow pipe holds up no connection that notes a decision.
  for (const auto& [key, tally] : taken) {
    const auto& [verdict, host, reason] = key;
    events_.event(line(verdict, host, reason, tally.first, tally.count));
  }
  if (omitted.count > 0)
    events_.event(line(common::kVerdictOmitted, "", "", omitted.first, omitted.count));
}

}  // namespace twk::agent
