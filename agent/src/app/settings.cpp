#include "app/settings.h"

#include "twk/common/agent_contract.h"
#include "twk/common/capture_contract.h"
#include "twk/common/environment.h"
#include "twk/common/settings.h"
#include "twk/common/text.h"

#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <sstream>

namespace twk::agent {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::map<std::string, std::string> parseResolveOverrides(const std::string& text) {
  std::map<std::string, std::string> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    auto eq = item.find('=');
    if (eq == std::string::npos) continue;
    std::string host(common::trim(std::string_view(item).substr(0, eq)));
    std::string addr(common::trim(std::string_view(item).substr(eq + 1)));
    if (host.empty() || addr.empty()) continue;
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out[host] = addr;
  }
  return out;
}

std::optional<std::int64_t> parseUnixSeconds(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value == 0) return std::nullopt;
  return value;
}

Settings Settings::fromEnvironment() {
  Settings s;
  s.token = env(common::kEnvAuthToken);
  s.templateId = env(common::kEnvFocusSessionId);
  s.ipcSocketPath = env(common::kEnvIpcSocket);
  // The daemon passes its own environment on; where it names no backend the
  // documented defaults hold, as they do for the daemon.
  s.apiBaseUrl = common::apiBaseUrl();
  s.sessionBaseUrl = common::sessionBaseUrl();
  s.upstreamCaFile = env(common::kEnvAgentUpstreamCaFile);
  s.categoriesFile = env(common::kEnvAgentCategoriesFile);
  s.resolveOverrides = parseResolveOverrides(env(common::kEnvAgentResolve));
  s.upstreamTimeoutMs = std::strtol(env(common::kEnvAgentUpstreamTimeoutMs).c_str(), nullptr, 10);
  if (s.upstreamTimeoutMs < 0) s.upstreamTimeoutMs = 0;
  s.bodyTimeoutMs = std::strtol(env(common::kEnvAgentBodyTimeoutMs).c_str(), nullptr, 10);
  if (s.bodyTimeoutMs < 0) s.bodyTimeoutMs = 0;
  s.maxConnections = std::strtol(env(common::kEnvAgentMaxConnections).c_str(), nullptr, 10);
  if (s.maxConnections < 0) s.maxConnections = 0;
  s.clientIdleTimeoutMs =
      std::strtol(env(common::kEnvAgentClientIdleTimeoutMs).c_str(), nullptr, 10);
  if (s.clientIdleTimeoutMs < 0) s.clientIdleTimeoutMs = 0;
  s.streamIdleTimeoutMs =
      std::strtol(env(common::kEnvAgentStreamIdleTimeoutMs).c_str(), nullptr, 10);
  if (s.streamIdleTimeoutMs < 0) s.streamIdleTimeoutMs = 0;
  s.engineThreads = std::strtol(env(common::kEnvAgentEngineThreads).c_str(), nullptr, 10);
  if (s.engineThreads < 0) s.engineThreads = 0;
  s.transparentPort = common::agentTransparentPort();
  s.resumeSession = env(common::kEnvResumeSession) == "1";
  s.sessionEndsAt = parseUnixSeconds(env(common::kEnvSessionEndsAt));
  return s;
}

std::filesystem::path defaultCategoriesFile() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "categories.json";
  return exe.parent_path().parent_path() / "Resources" / "categories.json";
}

}  // namespace twk::agent
