#include "twk/common/daemon_locations.h"

#include "twk/common/agent_contract.h"

#include "env.h"

#include <cstdlib>

namespace twk::common {

using detail::variable;

std::filesystem::path daemonHomeFor(bool daemonRunsAsRoot) {
  if (const char* v = variable(kEnvDaemonHome)) return v;
  if (daemonRunsAsRoot) return kDefaultRootDaemonHome;
  if (const char* x = variable("XDG_STATE_HOME")) return std::filesystem::path(x) / "twk-daemon";
  const char* h = variable("HOME");
  return std::filesystem::path(h ? h : "/tmp") / ".local/state/twk-daemon";
}

std::filesystem::path sharedRootCertificatePath() {
  const char* v = variable(kEnvSharedCertPath);
  return v ? v : kDefaultSharedCertPath;
}

std::string agentListenPort() {
  const char* v = variable(kEnvAgentListenPort);
  return v ? v : std::to_string(kDefaultAgentListenPort);
}

std::uint16_t daemonPort() {
  const char* v = variable(kEnvDaemonPort);
  if (!v) return kDefaultDaemonPort;
  char* end = nullptr;
  const long p = std::strtol(v, &end, 10);
  if (end == v || *end != '\0' || p < 0 || p > 65535) return kDefaultDaemonPort;
  return static_cast<std::uint16_t>(p);
}

std::string daemonWebSocketUrl() {
  std::uint16_t port = daemonPort();
  if (port == 0) port = kDefaultDaemonPort;
  return "ws://localhost:" + std::to_string(port) + "/ws";
}

}  // namespace twk::common
