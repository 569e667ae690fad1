#pragma once

#include "util/uuid.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace twk::daemon {

// The running session as the daemon keeps it in its home, so that a daemon
// started again (by its service manager, or after a reboot) resumes the
// session instead of dropping its filter. It holds the session token: the
// file is the daemon user's alone (0600), and it goes when the session ends.
//   {"templateId": "<UUID>", "authToken": "...", "endsAt": <ms since the epoch> | null,
//    "user": <uid> | null}
inline constexpr char kSessionRecordName[] = "twk-running-session.json";

struct SessionRecord {
  Uuid templateId;
  std::string authToken;
  // Wall-clock time, as it must outlive the machine's uptime; none: no limit.
  std::optional<std::chrono::system_clock::time_point> endsAt;
  std::optional<uid_t> user;  // whose web the agent gets

  std::string encode() const;
  // Nothing for text that is not a whole record.
  static std::optional<SessionRecord> decode(std::string_view text);
};

std::error_code writeSessionRecord(const std::filesystem::path& path, const SessionRecord& record);

struct SessionRecordRead {
  enum class State { Absent, Unusable, Read };
  State state = State::Absent;
  SessionRecord record;
  std::string problem;  // why a record that exists cannot be used
};
// Only a regular file of a trusted owner, up to a small size, that decodes
// whole is read; a link planted there is not followed.
SessionRecordRead readSessionRecord(const std::filesystem::path& path);
void removeSessionRecord(const std::filesystem::path& path);

}  // namespace twk::daemon
