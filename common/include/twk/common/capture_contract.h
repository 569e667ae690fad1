#pragma once

// How a session's traffic reaches the agent, agreed on by the daemon (which
// redirects), the agent (which listens) and the host (which reports it and,
// failing the redirector, switches the desktop proxy). Each side uses these
// names; none spells them itself.

#include "twk/common/environment.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace twk::common {

// The agent's transparent listener, on 127.0.0.1 and ::1: where the
// redirector sends the session user's outbound web connections. The daemon
// hands the port to the agent in kEnvAgentTransparentPort.
std::string agentTransparentPort();

// SO_MARK on the agent's own upstream sockets: the redirector lets marked
// connections pass, so the agent's way out is never sent back to itself (the
// session user may be root).
inline constexpr std::uint32_t kAgentUpstreamMark = 0x7477;

// The daemon's nftables table (family inet). One table, replaced whole.
inline constexpr char kRedirectTableName[] = "twk_redirect";

// Which programs a session's filter reaches.
enum class CaptureMechanism {
  Redirector,    // every program of the session's user (the daemon's nftables table)
  DesktopProxy,  // programs that follow GNOME's proxy settings
  None,          // nothing: a session must not start
};
// "redirector", "desktop-proxy", "none".
std::string_view captureMechanismWord(CaptureMechanism mechanism);
std::optional<CaptureMechanism> captureMechanismFromWord(std::string_view word);

// The daemon's word on whether it can redirect, written at each start (after
// it has tried nftables) beside the session marker: one line, "redirector" or
// "none", then the daemon's "<pid> <start time> <boot id>" so that a record
// of a daemon that is gone reads as nothing. The host reads it to tell which
// mechanism a session will use.
inline constexpr char kCaptureStateName[] = "twk-capture";
std::filesystem::path captureStatePathFor(bool daemonRunsAsRoot);
bool writeCaptureState(const std::filesystem::path& path, CaptureMechanism daemonCan);
// What a live daemon said it can do; nothing when no live daemon said anything.
std::optional<CaptureMechanism> readCaptureState(const std::filesystem::path& path);

}  // namespace twk::common
