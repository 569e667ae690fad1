#pragma once

#include "logging/logger.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace twk::daemon {

// What the agent did not plainly let through (its decision lines,
// twk/common/agent_contract.h), kept so that the session's user can find out
// why a page did not load. One file per user in the daemon's home, one line a
// decision, fields split by a tab:
//   <UTC time> <verdict> <host> <count> <reason>
// A file that would pass its bound becomes "<name>.1", replacing the one
// before, and a new one begins, so at most two bounds' worth is kept.
//
// The hosts a user visited are theirs alone: the file is the daemon user's,
// 0600, and a POSIX ACL lets that user read it and search (not list) the home
// to reach it. A session whose user is unknown writes the daemon user's own
// file. Nothing of a decision goes to any log.
class DecisionRecord {
 public:
  static constexpr std::uintmax_t kMaxBytes = 256 * 1024;

  DecisionRecord(std::filesystem::path home, std::shared_ptr<LoggerProtocol> logger,
                 std::uintmax_t maxBytes = kMaxBytes);

  // "<home>/twk-decisions-<uid>.log".
  static std::filesystem::path pathFor(const std::filesystem::path& home, uid_t user);

  // Appends one decision event for `user`. False, with nothing written, for
  // an event that is not a whole, well-formed decision.
  bool append(const nlohmann::json& event, std::optional<uid_t> user);

 private:
  std::error_code write(const std::filesystem::path& path, const std::string& line, uid_t user);

  std::filesystem::path home_;
  std::shared_ptr<LoggerProtocol> logger_;
  std::uintmax_t maxBytes_;
  bool failing_ = false;  // logged once until a write succeeds again
};

// The record's line for a decision event, with its line feed; nothing for
// one that is not well formed.
std::optional<std::string> decisionLine(const nlohmann::json& event);

// Adds read (4), write (2) or search (1) for `user` to the access ACL of the
// open file or folder `fd`, keeping every other entry.
std::error_code grantUserAccess(int fd, uid_t user, unsigned permissions);

}  // namespace twk::daemon
