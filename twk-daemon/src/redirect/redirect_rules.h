#pragma once

#include "twk/common/capture_contract.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace twk::daemon {

// What the daemon's nftables table does for a session's user.
struct RedirectRules {
  std::uint16_t agentPort = 0;  // the agent's transparent listener on 127.0.0.1 and ::1
  std::uint32_t passMark = common::kAgentUpstreamMark;
  // The user's element in the table's set lives this long unless refreshed:
  // a daemon killed mid-session stops redirecting by itself.
  std::chrono::seconds aliveFor{30};
};

// The set the redirect hangs on, one uid with a timeout.
inline constexpr char kSessionUserSet[] = "session_user";

// The whole table for `user`, replacing any table of that name in one
// transaction. Without a user it redirects nobody (the start-up probe).
std::string redirectTableScript(const RedirectRules& rules, std::optional<uid_t> user);
// Puts `user` back into the set with a fresh timeout; fails where the table
// is gone, so a late refresh never brings a removed redirect back.
std::string keepAliveScript(const RedirectRules& rules, uid_t user);
// Removes the table; succeeds when there is none.
std::string removeTableScript();

}  // namespace twk::daemon
