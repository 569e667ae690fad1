/*
 * Runs the program from its arguments: either adds one user to the database and ends, or starts
 * the backend and serves until it is stopped. Both commands parse their options first, then settle
 * the database path and create its folder, and only then open anything. Exit code 2 stands for a
 * bad command line, 1 for a failure while carrying it out, and 0 for success.
 */
#include "app/command_line.h"

#include <boost/asio/signal_set.hpp>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <map>

#include "app/dev_backend.h"

namespace twk::devbackend {
namespace {

constexpr const char* kUsage =
    "usage: devbackend [--port N] [--db PATH]\n"
    "       devbackend add-user [--db PATH] --email E --password P [--nickname N]\n";

// An empty error means success. Callers test it before they use the values, which may be half
// filled after a failure.
struct ParsedOptions {
  std::map<std::string, std::string> values;
  std::string error;
};

// Reads name and value pairs from position `first` on, which lets add-user step over its own name.
// Every option takes a value, and whatever follows the name is taken as that value, even if it
// looks like an option: "--email --password x" sets the e-mail to "--password" and then fails on
// "x". For a repeated option the last value wins.
ParsedOptions parseOptions(const std::vector<std::string>& args, std::size_t first,
                           std::initializer_list<const char*> allowed) {
  ParsedOptions parsed;
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& name = args[i];
    bool known = false;
    for (const char* option : allowed) known = known || name == option;
    if (!known) {
      parsed.error = "unknown argument: " + name;
      return parsed;
    }
    if (i + 1 >= args.size()) {
      parsed.error = "missing value for " + name;
      return parsed;
    }
    // The extra step moves past the value, so the loop continues at the next name.
    parsed.values[name] = args[++i];
  }
  return parsed;
}

// Reports a missing location itself, so callers only need to turn none into an exit code.
std::optional<std::filesystem::path> databasePath(const ParsedOptions& parsed, std::ostream& err) {
  if (const auto it = parsed.values.find("--db"); it != parsed.values.end()) {
    return std::filesystem::path(it->second);
  }
  auto path = defaultDatabasePath();
  if (!path) err << "devbackend: set --db, XDG_DATA_HOME or HOME\n";
  return path;
}

bool ensureParentDirectory(const std::filesystem::path& path, std::ostream& err) {
  std::error_code ec;
  // A bare file name such as "dev.db" has no parent to create, and a folder that already exists is
  // no error; both leave the error code clear.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    err << "devbackend: cannot create " << path.parent_path().string() << ": " << ec.message()
        << '\n';
    return false;
  }
  return true;
}

// All arguments are checked before the path is prepared and the store opened, so a mistyped
// command creates no folder or database.
int addUser(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto parsed = parseOptions(args, 1, {"--db", "--email", "--password", "--nickname"});
  if (!parsed.error.empty()) {
    err << "devbackend: " << parsed.error << '\n' << kUsage;
    return 2;
  }
  const auto email = parsed.values.find("--email");
  const auto password = parsed.values.find("--password");
  if (email == parsed.values.end() || password == parsed.values.end()) {
    err << "devbackend: add-user needs --email and --password\n" << kUsage;
    return 2;
  }
  const std::string normalized = normalizeEmail(email->second);
  if (normalized.find('@') == std::string::npos) {
    err << "devbackend: not an e-mail address: " << email->second << '\n';
    return 2;
  }
  if (password->second.empty()) {
    err << "devbackend: the password must not be empty\n";
    return 2;
  }
  const auto nickname = parsed.values.find("--nickname");
  // Without a nickname the normalised address doubles as the display name.
  const std::string name = nickname != parsed.values.end() ? nickname->second : normalized;

  const auto path = databasePath(parsed, err);
  if (!path || !ensureParentDirectory(*path, err)) return 1;
  BackendStore store(*path);
  if (!store.addUser(normalized, name, password->second)) {
    err << "devbackend: a user with e-mail " << normalized << " already exists\n";
    return 1;
  }
  out << "Added user " << normalized << '\n';
  return 0;
}

int serve(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto parsed = parseOptions(args, 0, {"--port", "--db"});
  if (!parsed.error.empty()) {
    err << "devbackend: " << parsed.error << '\n' << kUsage;
    return 2;
  }
  std::uint16_t port = kDefaultPort;
  if (const auto it = parsed.values.find("--port"); it != parsed.values.end()) {
    const std::string& text = it->second;
    // Parsing straight into 16 bits makes the range check: 70000 is out of range, an empty text or
    // "-1" is no number, and "80x" stops before the end of the text.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size()) {
      err << "devbackend: --port needs a number from 0 to 65535\n";
      return 2;
    }
  }
  const auto path = databasePath(parsed, err);
  if (!path || !ensureParentDirectory(*path, err)) return 1;

  DevBackend backend(DevBackendOptions{*path, port, systemClockMs, &err});
  // Declared after the backend whose context it uses, so it is destroyed before that context goes
  // away.
  boost::asio::signal_set signals(backend.context(), SIGINT, SIGTERM);
  // Armed before the lines below are printed, so a script that waits for "Listening" can send
  // SIGTERM straight away.
  signals.async_wait([&backend](const boost::system::error_code&, int) { backend.stop(); });

  if (const auto& demo = backend.seededDemo()) {
    // endl flushes, so the lines written here reach a pipe or file before run() takes over the
    // thread.
    out << "Demo account: " << demo->email << " / " << demo->password << std::endl;
  }
  out << "Database: " << path->string() << std::endl;
  out << "Listening on http://127.0.0.1:" << backend.port() << std::endl;
  backend.run();
  return 0;
}

}  // namespace

// A variable that is set but empty counts as unset, so an empty XDG_DATA_HOME falls back to HOME.
// With HOME=/home/dev alone the result is
// /home/dev/.local/share/tarnwick-devbackend/devbackend.db.
std::optional<std::filesystem::path> defaultDatabasePath() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return base / "tarnwick-devbackend" / "devbackend.db";
}

// Standard exceptions from either command end here as one line on `err` and exit code 1.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
      out << kUsage;
      return 0;
    }
    // The command is recognised only as the first argument; after an option such as --db,
    // "add-user" reaches serve, which rejects it as unknown.
    if (!args.empty() && args[0] == "add-user") return addUser(args, out, err);
    return serve(args, out, err);
  } catch (const std::exception& e) {
    err << "devbackend: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace twk::devbackend
