#include "twk/common/capture_contract.h"

#include "twk/common/daemon_records.h"

#include "env.h"

namespace twk::common {

std::string agentTransparentPort() {
  const char* port = detail::variable(kEnvAgentTransparentPort);
  return port ? port : std::to_string(kDefaultAgentTransparentPort);
}

std::string_view captureMechanismWord(CaptureMechanism mechanism) {
  switch (mechanism) {
    case CaptureMechanism::Redirector:
      return "redirector";
    case CaptureMechanism::DesktopProxy:
      return "desktop-proxy";
    case CaptureMechanism::None:
      break;
  }
  return "none";
}

std::optional<CaptureMechanism> captureMechanismFromWord(std::string_view word) {
  for (auto m :
       {CaptureMechanism::Redirector, CaptureMechanism::DesktopProxy, CaptureMechanism::None}) {
    if (captureMechanismWord(m) == word) return m;
  }
  return std::nullopt;
}

std::filesystem::path captureStatePathFor(bool daemonRunsAsRoot) {
  // The same folder as the session marker, by the same rule.
  return sessionMarkerPathFor(daemonRunsAsRoot).parent_path() / kCaptureStateName;
}

bool writeCaptureState(const std::filesystem::path& path, CaptureMechanism daemonCan) {
  return writeDaemonRecord(path, captureMechanismWord(daemonCan));
}

std::optional<CaptureMechanism> readCaptureState(const std::filesystem::path& path) {
  const auto words = liveDaemonRecord(path);
  if (!words) return std::nullopt;
  return captureMechanismFromWord(*words);
}

}  // namespace twk::common
