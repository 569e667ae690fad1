#include "twk/common/agent_contract.h"

namespace twk::common {

std::vector<std::string> agentSessionArguments(const AgentSessionLaunch& launch) {
  return {"--mode",
          "local",
          "--listen-port",
          launch.listenPort,
          "--set",
          "flow_detail=0",
          "--set",
          "http3=false",
          "--ignore-hosts",
          launch.backendHostPattern,
          "--showhost",
          "--set",
          "confdir=" + launch.confdir,
          "--set",
          "tls_version_client_min=TLS1_2",
          "--set",
          "tls_version_server_min=TLS1_2",
          "--ignore-hosts",
          launch.systemServicesPattern,
          "--ignore-hosts",
          "^(localhost|127\\.0\\.0\\.1|\\[::1\\])$"};
}

std::vector<std::string> agentCertificateArguments(const std::string& confdir) {
  return {"--mode", "regular", "-p", "0", "--set", "confdir=" + confdir};
}

}  // namespace twk::common
