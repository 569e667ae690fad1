#pragma once

#include "twk/common/daemon_locations.h"

#include <filesystem>
#include <string>

namespace twk::daemon {

using common::kCertFolderName;
inline constexpr const char* kCertFileName = common::kRootCertFileName;
using common::kIpcSocketName;

// The daemon's home: TWK_DAEMON_HOME, else /var/lib/twk-daemon as root, else
// $XDG_STATE_HOME/twk-daemon (~/.local/state/twk-daemon). Created 0700.
std::filesystem::path daemonHome();

// The certificate folder in the home; created when missing, failures ignored.
std::filesystem::path certDir(const std::filesystem::path& home);

// The directory above Contents/ when the executable lies in
// <bundle>/Contents/MacOS/, else the executable's own directory.
std::filesystem::path mainBundlePathFor(const std::filesystem::path& executable);
std::filesystem::path mainBundlePath();

// <bundle>/Contents/Resources/twk-agent.app/Contents/MacOS/agent
std::filesystem::path agentPathFor(const std::filesystem::path& bundle);

}  // namespace twk::daemon
