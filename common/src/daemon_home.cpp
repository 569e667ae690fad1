#include "twk/common/daemon_home.h"

#include "twk/common/agent_contract.h"

#include "env.h"

namespace twk::common {

using detail::variable;

std::filesystem::path daemonHomeFor(bool daemonRunsAsRoot) {
  if (const char* v = variable("TWK_DAEMON_HOME")) return v;
  if (daemonRunsAsRoot) return "/var/lib/twk-daemon";
  if (const char* x = variable("XDG_STATE_HOME")) return std::filesystem::path(x) / "twk-daemon";
  const char* h = variable("HOME");
  return std::filesystem::path(h ? h : "/tmp") / ".local/state/twk-daemon";
}

std::string agentListenPort() {
  const char* v = variable(kEnvAgentListenPort);
  return v ? v : kDefaultAgentListenPort;
}

}  // namespace twk::common
