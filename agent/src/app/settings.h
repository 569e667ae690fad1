#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace twk::agent {

// Everything the agent reads from its environment, read once at start.
struct Settings {
  std::string token;           // TWKTOKEN: never logged
  std::string templateId;      // FOCUS_SESSION_ID
  std::string ipcSocketPath;   // TWK_IPC_SOCK
  std::string apiBaseUrl;      // TWK_API_BASE_URL
  std::string sessionBaseUrl;  // TWK_SESSION_BASE_URL
  std::string upstreamCaFile;  // TWK_AGENT_UPSTREAM_CA_FILE; empty: the system trust store
  std::string categoriesFile;  // TWK_AGENT_CATEGORIES_FILE; empty: the copy beside the program
  std::map<std::string, std::string> resolveOverrides;  // TWK_AGENT_RESOLVE, for tests
  long upstreamTimeoutMs = 0;  // TWK_AGENT_UPSTREAM_TIMEOUT_MS, for tests; 0: the built-in limit
  long bodyTimeoutMs = 0;      // TWK_AGENT_BODY_TIMEOUT_MS, for tests; 0: the built-in limit
  long maxConnections = 0;     // TWK_AGENT_MAX_CONNECTIONS, for tests; 0: the built-in cap
  // TWK_AGENT_CLIENT_IDLE_TIMEOUT_MS, for tests: the wait for a request head; 0: the built-in one
  long clientIdleTimeoutMs = 0;
  // TWK_AGENT_STREAM_IDLE_TIMEOUT_MS, for tests: how long a response may stand still; 0: built-in
  long streamIdleTimeoutMs = 0;
  // TWK_AGENT_ENGINE_THREADS, for benchmarks: how many engine threads; 0: half the usable cores
  long engineThreads = 0;
  std::string transparentPort;  // TWK_AGENT_TRANSPARENT_PORT, else the agreed default
  bool resumeSession = false;   // TWK_AGENT_RESUME_SESSION=1: the session is already open
  // TWK_AGENT_SESSION_ENDS_AT, Unix seconds; none for a session without an end.
  std::optional<std::int64_t> sessionEndsAt;

  static Settings fromEnvironment();
};

// "a.test=127.0.0.1,b.test=::1" into a map (host names lower-cased); malformed items are skipped.
std::map<std::string, std::string> parseResolveOverrides(const std::string& text);

// Unix seconds written in decimal digits alone; nothing for anything else, zero included.
std::optional<std::int64_t> parseUnixSeconds(std::string_view text);

// The data file shipped in the bundle's Resources folder next to the program's MacOS folder.
std::filesystem::path defaultCategoriesFile();

}  // namespace twk::agent
