/*
 * Keeps a session on disk as one line of JSON, so that it can be read back later. encode() and
 * decode() must agree on the four keys; the file functions add the checks on the file's type,
 * owner and size. A missing file is told apart from one that exists but cannot be used.
 */
#include "launcher/session_record.h"

#include "twk/common/safe_file.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace twk::daemon {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A record is a UUID, a token and two numbers; anything near this is not one.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;
// In nanoseconds this is 8e18, below the signed 64-bit limit of about 9.22e18.
constexpr std::int64_t kLatestEndMs = 8'000'000'000'000;

}  // namespace

std::string SessionRecord::encode() const {
  json j = {{"templateId", templateId.toString()}, {"authToken", authToken}};
  // An absent end or user is written as null, not left out, because decode() refuses a record that
  // lacks a key.
  j["endsAt"] =
      endsAt
          ? json(std::chrono::duration_cast<std::chrono::milliseconds>(endsAt->time_since_epoch())
                     .count())
          : json(nullptr);
  j["user"] = user ? json(static_cast<std::uint64_t>(*user)) : json(nullptr);
  return j.dump() + "\n";
}

std::optional<SessionRecord> SessionRecord::decode(std::string_view text) {
  // With exceptions off, bad text gives a discarded value, which is no object and fails the next
  // check.
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  const auto id = j.find("templateId");
  const auto token = j.find("authToken");
  const auto ends = j.find("endsAt");
  const auto user = j.find("user");
  if (id == j.end() || !id->is_string() || token == j.end() || !token->is_string() ||
      ends == j.end() || !(ends->is_null() || ends->is_number_integer()) || user == j.end() ||
      !(user->is_null() || user->is_number_unsigned()))
    return std::nullopt;
  SessionRecord r;
  const auto uuid = Uuid::parse(id->get<std::string>());
  if (!uuid) return std::nullopt;
  r.templateId = *uuid;
  r.authToken = token->get<std::string>();
  if (ends->is_number_integer()) {
    // Within what the clock's nanoseconds hold (to the 23rd century), so
    // that no arithmetic on it can overflow.
    const auto ms = ends->get<std::int64_t>();
    // A number above the signed 64-bit range turns negative in the conversion and is refused here
    // too.
    if (ms < 0 || ms > kLatestEndMs) return std::nullopt;
    r.endsAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
  }
  if (user->is_number_unsigned()) {
    const auto uid = user->get<std::uint64_t>();
    // Checked before narrowing: 4294967296 would otherwise become uid 0, which is root.
    if (uid > static_cast<std::uint64_t>(static_cast<uid_t>(-1))) return std::nullopt;
    r.user = static_cast<uid_t>(uid);
  }
  return r;
}

std::error_code writeSessionRecord(const fs::path& path, const SessionRecord& record) {
  // Readable by the owner alone, because the record holds the session's token in plain text.
  return common::writeFileSafely(path, record.encode(),
                                 fs::perms::owner_read | fs::perms::owner_write,
                                 common::ReplaceAtTarget::OwnOnly);
}

SessionRecordRead readSessionRecord(const fs::path& path) {
  SessionRecordRead out;
  // O_NONBLOCK keeps the open from hanging on a FIFO left under this name; fstat then refuses it
  // as not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return out;
    out.state = SessionRecordRead::State::Unusable;
    out.problem = std::strerror(errno);
    return out;
  }
  // Unusable until proven otherwise: only a successful decode() changes it.
  out.state = SessionRecordRead::State::Unusable;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    out.problem = "not a regular file";
  } else if (!common::trustedOwner(st.st_uid)) {
    out.problem = "another user's file";
  } else if (static_cast<std::size_t>(st.st_size) > kMaxRecordBytes) {
    out.problem = "too large";
  } else {
    char buf[4096];
    for (;;) {
      const auto n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      // The file may grow after fstat, so the bound is checked again. Text cut short here or by a
      // read error lacks its closing brace and fails to decode.
      if (n <= 0 || text.size() + static_cast<std::size_t>(n) > kMaxRecordBytes) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    if (auto record = SessionRecord::decode(text)) {
      out.state = SessionRecordRead::State::Read;
      out.record = std::move(*record);
    } else {
      out.problem = "not a session record";
    }
  }
  ::close(fd);
  return out;
}

void removeSessionRecord(const fs::path& path) {
  struct stat st {};
  // lstat and unlink both act on a symbolic link itself, not on its target. A missing file is no
  // error.
  if (::lstat(path.c_str(), &st) == 0 && common::trustedOwner(st.st_uid)) ::unlink(path.c_str());
}

}  // namespace twk::daemon
