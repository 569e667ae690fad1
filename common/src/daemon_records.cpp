#include "twk/common/daemon_records.h"

#include "twk/common/daemon_locations.h"
#include "twk/common/process_identity.h"
#include "twk/common/safe_file.h"

#include "env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace twk::common {

std::filesystem::path sessionMarkerPathFor(bool daemonRunsAsRoot) {
  if (const char* dir = detail::variable(kEnvDaemonRuntimeDir))
    return std::filesystem::path(dir) / kSessionMarkerName;
  if (daemonRunsAsRoot && !detail::variable(kEnvDaemonHome))
    return std::filesystem::path(kDefaultRootDaemonRuntimeDir) / kSessionMarkerName;
  return daemonHomeFor(daemonRunsAsRoot) / kSessionMarkerName;
}

bool writeSessionMarker(const std::filesystem::path& path) { return writeDaemonRecord(path, ""); }

bool writeSessionMarker(const std::filesystem::path& path, std::error_code& error) {
  return writeDaemonRecord(path, "", error);
}

bool writeDaemonRecord(const std::filesystem::path& path, std::string_view words) {
  std::error_code ignored;
  return writeDaemonRecord(path, words, ignored);
}

bool writeDaemonRecord(const std::filesystem::path& path, std::string_view words,
                       std::error_code& error) {
  const auto self = currentProcessIdentity();
  std::string line(words);
  if (!line.empty()) line += ' ';
  line += std::to_string(self.pid) + " " + std::to_string(self.startTime) + " " + currentBootId() +
          "\n";
  // Readable by all: it names a pid, and the user's programs must see it.
  std::error_code ec;
  if (std::filesystem::create_directories(path.parent_path(), ec))
    std::filesystem::permissions(path.parent_path(), std::filesystem::perms(0755),
                                 std::filesystem::perm_options::replace, ec);
  error = writeFileSafely(path, line, std::filesystem::perms(0644), ReplaceAtTarget::OwnOnly);
  return !error;
}

void removeSessionMarker(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && trustedOwner(st.st_uid)) ::unlink(path.c_str());
}

bool sessionMarkerLive(const std::filesystem::path& path) {
  const auto words = liveDaemonRecord(path);
  return words && words->empty();
}

std::optional<std::string> liveDaemonRecord(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The identity is the last three fields; what comes before is the record's own.
  std::istringstream fields(line);
  std::vector<std::string> all;
  for (std::string f; fields >> f;) all.push_back(f);
  if (all.size() < 3) return std::nullopt;
  ProcessIdentity daemon;
  try {
    daemon.pid = std::stol(all[all.size() - 3]);
    daemon.startTime = std::stoull(all[all.size() - 2]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (all.back() != currentBootId() || !processAlive(daemon)) return std::nullopt;
  std::string words;
  for (std::size_t i = 0; i + 3 < all.size(); ++i) words += (i ? " " : "") + all[i];
  return words;
}

}  // namespace twk::common
