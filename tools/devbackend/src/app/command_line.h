#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace twk::devbackend {

// $XDG_DATA_HOME/tarnwick-devbackend/devbackend.db, with ~/.local/share when XDG_DATA_HOME is
// unset; none when neither variable is set.
std::optional<std::filesystem::path> defaultDatabasePath();

// `devbackend [--port N] [--db PATH]` serves until SIGINT or SIGTERM;
// `devbackend add-user --db PATH --email E --password P [--nickname N]` adds a user and exits.
// `args` excludes the program name. Returns the process exit status.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace twk::devbackend
