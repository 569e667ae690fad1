/*
 * Turns the agent's decision events into lines of a per-user file that the user can read. append()
 * has decisionLine() check and format the event, then write() opens, rotates or creates the file
 * and appends the line. A newly created file gets its reader through grantUserAccess(), which
 * edits the POSIX ACL as a raw extended attribute. Failing to grant access is logged but does not
 * stop the line from being written; failing to write is logged once per run of failures.
 */
#include "launcher/decision_record.h"

#include "twk/common/agent_contract.h"
#include "twk/common/daemon_contract.h"

#include <endian.h>
#include <fcntl.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

namespace twk::daemon {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::size_t kMaxHostLength = 253;
constexpr std::size_t kMaxReasonLength = 200;
constexpr std::int64_t kLatestTime = 253'402'300'799;  // the end of year 9999
constexpr std::int64_t kMaxCount = 1'000'000'000;

// The accepted verdicts; an event with another one is refused, so no free text from the agent
// reaches this field.
constexpr std::array<std::string_view, 6> kVerdicts = {
    common::kVerdictBlocked, common::kVerdictBlockedResource,
    common::kVerdictRefused, common::kVerdictFailed,
    common::kVerdictCut,     common::kVerdictOmitted};

// Reads errno, so it must run before another call can change it.
std::error_code lastError() { return {errno, std::generic_category()}; }

// Points into `event`, so the result is valid only while the event lives unchanged. Null when the
// key is missing or is not a string.
const std::string* textAt(const json& event, const char* key) {
  const auto it = event.find(key);
  return it != event.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

std::optional<std::int64_t> integerAt(const json& event, const char* key, std::int64_t low,
                                      std::int64_t high) {
  const auto it = event.find(key);
  if (it == event.end() || !it->is_number_integer()) return std::nullopt;
  // Compared as unsigned first, because the conversion below would wrap: 18446744073709551615
  // would become -1. This relies on `high` not being negative.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(high))
    return std::nullopt;
  const auto value = it->get<std::int64_t>();
  if (value < low || value > high) return std::nullopt;
  return value;
}

// A host name as the agent writes it: its A-label form, or an address literal.
bool isHostText(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostLength) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view(".-_:[]").find(c) != std::string_view::npos;
  });
}

// Printable ASCII without a tab: one field of one line.
bool isReasonText(std::string_view reason) {
  // An empty reason passes. Line feeds and tabs do not, so a reason can neither start a second
  // line nor add a field.
  return reason.size() <= kMaxReasonLength &&
         std::all_of(reason.begin(), reason.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// The access ACL's extended attribute, in the kernel's own layout (linux/posix_acl_xattr.h).
constexpr char kAclAccess[] = "system.posix_acl_access";
constexpr std::uint32_t kNoId = static_cast<std::uint32_t>(ACL_UNDEFINED_ID);

// One ACL entry in host byte order; the attribute itself is little-endian and is converted on the
// way in and out.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t perm;
  std::uint32_t id;
};

}  // namespace

std::optional<std::string> decisionLine(const json& event) {
  if (!event.is_object()) return std::nullopt;
  const auto* action = textAt(event, common::kEventActionTypeKey);
  const auto* verdict = textAt(event, common::kDecisionVerdictKey);
  const auto* host = textAt(event, common::kDecisionHostKey);
  const auto* reason = textAt(event, common::kDecisionReasonKey);
  const auto time = integerAt(event, common::kDecisionTimeKey, 1, kLatestTime);
  const auto count = integerAt(event, common::kDecisionCountKey, 1, kMaxCount);
  // All six values must be present and valid, since a partial line would shift the fields that
  // follow.
  if (!action || *action != common::kDecisionEvent || !verdict || !host || !reason || !time ||
      !count)
    return std::nullopt;
  if (std::find(kVerdicts.begin(), kVerdicts.end(), *verdict) == kVerdicts.end())
    return std::nullopt;
  const bool omitted = *verdict == common::kVerdictOmitted;
  // An omitted verdict stands for many decisions and so must name no host; the others must name
  // one.
  if (omitted ? !host->empty() : !isHostText(*host)) return std::nullopt;
  if (!isReasonText(*reason)) return std::nullopt;

  const std::time_t seconds = static_cast<std::time_t>(*time);
  std::tm utc{};
  char when[32];
  // kLatestTime keeps the year to four digits, so the text is 20 characters and fits `when` with
  // its terminator. A time of 1 gives 1970-01-01T00:00:01Z.
  if (!::gmtime_r(&seconds, &utc) ||
      std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
    return std::nullopt;
  std::string line = when;
  // For an omitted verdict the host becomes "-", so the line still has five fields, and a fixed
  // text replaces the agent's reason.
  line += '\t' + *verdict + '\t' + (omitted ? std::string("-") : *host) + '\t' +
          std::to_string(*count) + '\t' +
          (omitted ? std::string("more decisions than the agent itemises in a second") : *reason) +
          '\n';
  return line;
}

std::error_code grantUserAccess(int fd, uid_t user, unsigned permissions) {
  std::vector<AclEntry> entries;
  // A size query with no buffer. ENODATA means that no ACL is set, which is an ordinary case and
  // not a failure.
  const ssize_t size = ::fgetxattr(fd, kAclAccess, nullptr, 0);
  if (size < 0 && errno != ENODATA) return lastError();
  if (size < 0) {
    // No ACL yet: the one the mode stands for.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return lastError();
    // Mode 0600 becomes owner 6, group 0 and other 0. These three entries are required in every
    // ACL.
    entries = {{ACL_USER_OBJ, static_cast<std::uint16_t>((st.st_mode >> 6) & 7), kNoId},
               {ACL_GROUP_OBJ, static_cast<std::uint16_t>((st.st_mode >> 3) & 7), kNoId},
               {ACL_OTHER, static_cast<std::uint16_t>(st.st_mode & 7), kNoId}};
  } else {
    std::vector<char> raw(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, kAclAccess, raw.data(), raw.size());
    if (got < 0) return lastError();
    posix_acl_xattr_header header{};
    const std::size_t entrySize = sizeof(posix_acl_xattr_entry);
    // After the header there must be a whole number of entries, or the loop below would read past
    // the buffer.
    if (static_cast<std::size_t>(got) < sizeof header ||
        (static_cast<std::size_t>(got) - sizeof header) % entrySize != 0)
      return std::make_error_code(std::errc::invalid_argument);
    std::memcpy(&header, raw.data(), sizeof header);
    if (le32toh(header.a_version) != POSIX_ACL_XATTR_VERSION)
      return std::make_error_code(std::errc::not_supported);
    for (std::size_t at = sizeof header; at < static_cast<std::size_t>(got); at += entrySize) {
      posix_acl_xattr_entry e{};
      std::memcpy(&e, raw.data() + at, entrySize);
      entries.push_back({le16toh(e.e_tag), le16toh(e.e_perm), le32toh(e.e_id)});
    }
  }
  const auto find = [&](std::uint16_t tag, std::uint32_t id) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const AclEntry& e) { return e.tag == tag && e.id == id; });
  };
  if (auto it = find(ACL_USER, user); it != entries.end()) {
    // Bits are added, not replaced: read (4) on an entry that holds search (1) gives 5. Granting
    // the same right again changes nothing.
    it->perm |= permissions;
  } else {
    entries.push_back({ACL_USER, static_cast<std::uint16_t>(permissions), user});
  }
  // The mask bounds every named entry and the owning group: it lets through what they hold.
  std::uint16_t mask = 0;
  // For a 0600 file and a user given 4, the group's 0 and the user's 4 make a mask of 4. With a
  // mask of 0 the named entry would grant nothing.
  for (const auto& e : entries)
    if (e.tag == ACL_USER || e.tag == ACL_GROUP || e.tag == ACL_GROUP_OBJ) mask |= e.perm;
  if (auto it = find(ACL_MASK, kNoId); it != entries.end()) {
    it->perm = mask;
  } else {
    // An ACL that names a user is valid only with a mask entry.
    entries.push_back({ACL_MASK, mask, kNoId});
  }
  // The kernel refuses entries out of tag order. The tag values rise in the order it expects:
  // owner, named users, owning group, named groups, mask, other.
  std::sort(entries.begin(), entries.end(), [](const AclEntry& a, const AclEntry& b) {
    return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
  });
  std::vector<char> raw(sizeof(posix_acl_xattr_header) +
                        entries.size() * sizeof(posix_acl_xattr_entry));
  const posix_acl_xattr_header header{htole32(POSIX_ACL_XATTR_VERSION)};
  std::memcpy(raw.data(), &header, sizeof header);
  std::size_t at = sizeof header;
  for (const auto& e : entries) {
    const posix_acl_xattr_entry out{htole16(e.tag), htole16(e.perm), htole32(e.id)};
    std::memcpy(raw.data() + at, &out, sizeof out);
    at += sizeof out;
  }
  // Replaces the whole attribute, so the entries kept from the old ACL have to be in `raw` as
  // well.
  if (::fsetxattr(fd, kAclAccess, raw.data(), raw.size(), 0) != 0) return lastError();
  return {};
}

DecisionRecord::DecisionRecord(fs::path home, std::shared_ptr<LoggerProtocol> logger,
                               std::uintmax_t maxBytes)
    : home_(std::move(home)), logger_(std::move(logger)), maxBytes_(maxBytes) {}

fs::path DecisionRecord::pathFor(const fs::path& home, uid_t user) {
  return home / ("twk-decisions-" + std::to_string(user) + ".log");
}

bool DecisionRecord::append(const json& event, std::optional<uid_t> user) {
  const auto line = decisionLine(event);
  if (!line) return false;
  const uid_t owner = user.value_or(::geteuid());
  const auto path = pathFor(home_, owner);
  const auto ec = write(path, *line, owner);
  // Logged only when failures begin: with the disk full, a hundred events give one message, and a
  // later success arms it again.
  if (ec && !failing_) {
    logger_->logError("Cannot keep the decision record " + path.string() + ": " + ec.message(),
                      ec.message());
  }
  failing_ = static_cast<bool>(ec);
  // True says that the event was well formed, also when writing it failed.
  return true;
}

std::error_code DecisionRecord::write(const fs::path& path, const std::string& line, uid_t user) {
  const auto openExisting = [&] {
    // Without O_CREAT a missing file shows as ENOENT, which leads to the creating branch below.
    // O_NOFOLLOW refuses a symbolic link in the file's place.
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  };
  int fd = openExisting();
  if (fd >= 0) {
    struct stat st {};
    // Checked on the open descriptor, so the answer holds for the very file that is written to.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      ::close(fd);
      return std::make_error_code(std::errc::permission_denied);
    }
    // An empty file is not rotated, so a line longer than the bound is still written. With a bound
    // of 262144 and 262100 bytes present, a 44-byte line fits and a 45-byte one rotates.
    if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) + line.size() > maxBytes_) {
      ::close(fd);
      fs::path older = path;
      older += ".1";
      if (::rename(path.c_str(), older.c_str()) != 0) return lastError();
      fd = -1;
    }
  } else if (errno != ENOENT) {
    return lastError();
  }
  if (fd < 0) {
    // O_EXCL makes this fail if something has taken the name since the open or the rename above.
    fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return lastError();
    std::error_code granted;
    // The umask may have cut the creation mode. This must precede the grant: on a file with an
    // ACL, the group bits of a chmod set the mask, so 0600 afterwards would cancel the user's read
    // right.
    if (::fchmod(fd, 0600) != 0) granted = lastError();
    if (!granted && user != ::geteuid()) {
      granted = grantUserAccess(fd, user, 4);
      // Search alone: the user opens the record by its name and lists nothing.
      const int home = ::open(home_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The first failure is kept; the later steps run only while `granted` is clear.
      if (!granted && home < 0) granted = lastError();
      if (!granted) granted = grantUserAccess(home, user, 1);
      if (home >= 0) ::close(home);
    }
    if (granted) {
      // The record stays the daemon user's alone; the line is kept all the same.
      logger_->logError("Cannot let user " + std::to_string(user) + " read " + path.string() +
                            ": " + granted.message(),
                        granted.message());
    }
  }
  std::size_t done = 0;
  // A write may take only part of the line; the loop goes on from there. Zero bytes counts as an
  // error, so that it cannot spin forever.
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The error is taken before close, which may change errno.
      const auto ec = n < 0 ? lastError() : std::make_error_code(std::errc::io_error);
      ::close(fd);
      return ec;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return {};
}

}  // namespace twk::daemon
