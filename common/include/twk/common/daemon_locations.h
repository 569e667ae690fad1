#pragma once

#include "twk/common/environment.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace twk::common {

// Files in the daemon's home that the host and the agent find by name.
inline constexpr char kIpcSocketName[] = "twk-daemon-ipc.sock";
inline constexpr char kCaptureSocketName[] = "twk-agent.sock";
// The agent's root certificate: <home>/<kCertFolderName>/<kRootCertFileName>.
inline constexpr char kCertFolderName[] = "twk-focus-agent-certs";
inline constexpr char kRootCertFileName[] = "Tarnwick-ca-cert.pem";

// The daemon's home: TWK_DAEMON_HOME, else /var/lib/twk-daemon for a daemon
// that runs as root, else the user's state folder ($XDG_STATE_HOME, or
// ~/.local/state) with "twk-daemon". The host asks for the home of the daemon
// it registered, which is not its own user's when systemd runs it as root.
std::filesystem::path daemonHomeFor(bool daemonRunsAsRoot);

// The copy of the root that the daemon leaves readable by all users (its home
// is not): TWK_SHARED_CERT_PATH, else /tmp/Tarnwick-ca-cert.pem.
std::filesystem::path sharedRootCertificatePath();

// The agent's proxy port: TWK_AGENT_LISTEN_PORT, else kDefaultAgentListenPort. The daemon hands
// it to the agent and the host points the desktop proxy at it.
std::string agentListenPort();

// The daemon's local WebSocket port: TWK_DAEMON_PORT (0 to 65535; 0 lets a test
// daemon pick one), else kDefaultDaemonPort, which clients also use when they
// find 0 or a bad value.
std::uint16_t daemonPort();
// ws://localhost:<port>/ws, the address every client of the daemon opens.
std::string daemonWebSocketUrl();

}  // namespace twk::common
