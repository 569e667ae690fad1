#include "platform/daemon_paths.h"

#include "twk/common/daemon_locations.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace twk::daemon {

namespace fs = std::filesystem;

fs::path daemonHome() {
  const fs::path home = common::daemonHomeFor(geteuid() == 0);
  std::error_code ec;
  if (fs::create_directories(home, ec)) {
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  return home;
}

fs::path certDir(const fs::path& home) {
  auto dir = home / kCertFolderName;
  std::error_code ec;
  if (!fs::exists(dir, ec)) fs::create_directories(dir, ec);
  return dir;
}

fs::path mainBundlePathFor(const fs::path& executable) {
  const auto macos = executable.parent_path();
  const auto contents = macos.parent_path();
  if (macos.filename() == "MacOS" && contents.filename() == "Contents") {
    return contents.parent_path();
  }
  return macos;
}

fs::path mainBundlePath() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) exe = fs::current_path(ec) / "twk-daemon";
  return mainBundlePathFor(exe);
}

fs::path agentPathFor(const fs::path& bundle) {
  return bundle / "Contents" / "Resources" / "twk-agent.app" / "Contents" / "MacOS" / "agent";
}

}  // namespace twk::daemon
