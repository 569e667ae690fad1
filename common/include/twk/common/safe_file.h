#pragma once

// Files the daemon writes where others may look or reach: its records beside
// the session marker, the published copy of its certificate, the trust store.

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace twk::common {

// Why a safe write refused, besides the system's own errors.
enum class SafeWriteError {
  UnsafeFolder = 1,  // another user's folder, or one others may write to without the sticky bit
  OthersFile,        // another user's file or folder stands at the target
  FolderInTheWay,    // a folder with something in it stands at the target
};
const std::error_category& safeWriteCategory();
std::error_code make_error_code(SafeWriteError e);

// This process's user or root: whose files and folders the daemon trusts.
bool trustedOwner(uid_t uid);

// Whose file at the target a write replaces.
enum class ReplaceAtTarget {
  OwnOnly,  // a trusted owner's; another user's file stays and the write fails
  Any,      // anyone's: readers must never take someone else's file for ours
};

// Writes `content` with `mode` to a new file beside `target`, created
// exclusively under a random name, and renames it over the target: the
// target is always whole, and nothing planted in the folder (a file or link
// at a name the daemon would use) is written through or followed. The folder
// must be one where no other user can move the daemon's files once written:
// owned by a trusted owner, and not writable by group or others unless it is
// sticky (/tmp). A folder at the target goes only when it is empty and not
// another user's.
std::error_code writeFileSafely(const std::filesystem::path& target, std::string_view content,
                                std::filesystem::perms mode, ReplaceAtTarget replace);

}  // namespace twk::common

template <>
struct std::is_error_code_enum<twk::common::SafeWriteError> : std::true_type {};
