#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace twk::common {

// The daemon's record of a running focus session, in its home: it exists from
// START until the session ends (stopped, run out, or its agent given up), and
// names the daemon, so that a daemon killed mid-session leaves a record that
// reads as ended. One line: "<pid> <start time> <boot id>".
inline constexpr char kSessionMarkerName[] = "twk-session";

// Where the marker lives, by one rule for the daemon and its readers:
// TWK_DAEMON_RUNTIME_DIR, else /run/twk-daemon for a root daemon in its
// default home (a 0700 home that the user's host and supervisor cannot
// read), else the daemon's home.
std::filesystem::path sessionMarkerPathFor(bool daemonRunsAsRoot);

// Writes the marker for this process; the daemon creates the folder when it
// is not its home. The folder may be shared with other users: the write is
// that of twk/common/safe_file.h, and never replaces another user's file.
// `error` says why it failed.
bool writeSessionMarker(const std::filesystem::path& path);
bool writeSessionMarker(const std::filesystem::path& path, std::error_code& error);
// The same kind of record with words of its own before the daemon's
// identity: "<words> <pid> <start time> <boot id>".
bool writeDaemonRecord(const std::filesystem::path& path, std::string_view words);
bool writeDaemonRecord(const std::filesystem::path& path, std::string_view words,
                       std::error_code& error);
// The words of a record whose daemon runs in this boot; nothing otherwise.
std::optional<std::string> liveDaemonRecord(const std::filesystem::path& path);
// Removes the marker, unless what stands there is another user's file: that
// was never the daemon's to remove.
void removeSessionMarker(const std::filesystem::path& path);
// The marker exists and its daemon runs in this boot.
bool sessionMarkerLive(const std::filesystem::path& path);

}  // namespace twk::common
