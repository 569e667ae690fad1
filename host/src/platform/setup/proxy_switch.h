#pragma once

// The desktop proxy switch and its restorer, in plain C++ so that the daemon
// supervisor (no Qt) and the host share one implementation.
//
// While our settings are applied, the "proxy switched" record holds the user's
// own settings, who switched and when:
//   {"saved": [{"schema", "key", "value"}...], "switchedBy": {"pid", "startTime"},
//    "bootId", "switchedAt"}
// It is written durably (temporary file, fsync, rename, fsync of the folder)
// before the first setting changes, and removed only after every saved setting
// is back. A record that exists is never given other "saved" values: after a
// crash the desktop may hold our values, and those must never become the copy.

#include "platform/tools/tool_runner.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace twk::host::setup {

// The record's file name in the host's state folder.
inline constexpr char kProxySwitchRecordName[] = "desktop-proxy-saved.json";

// Paths and programs; each a setting for tests.
struct ProxySwitchSettings {
    std::string recordPath; // <host state dir>/<kProxySwitchRecordName>
    std::string gsettingsProgram; // TWK_GSETTINGS, else "gsettings" from PATH
    std::string agentHost = "127.0.0.1";
    std::string agentPort; // the agent's proxy port (common::agentListenPort())
    std::string sessionMarkerPath; // the daemon's record of a running session
    uid_t daemonUid = 0; // the daemon's user: a marker counts only when root's or this user's
    // A switch younger than this whose switcher lives is a session starting:
    // the daemon waits up to 30 s for its agent to be ready.
    std::chrono::seconds startGrace {45};
    std::shared_ptr<tools::ToolRunner> runner = tools::systemToolRunner();

    // From the environment, with the daemon's home for a daemon that runs as
    // root (systemd) or as this user (the session back end).
    static ProxySwitchSettings fromEnvironment(bool daemonRunsAsRoot);
};

// The host's state folder: TWK_HOST_STATE_DIR, else $XDG_STATE_HOME/tarnwick
// (~/.local/state/tarnwick).
std::string hostStateDirectory();

struct ProxySwitchResult {
    bool ok = false;
    std::string error;
};

// Remembers the user's settings (unless a record already holds them), then
// switches to manual with HTTP and HTTPS at the agent, loopback ignored.
ProxySwitchResult switchDesktopProxy(const ProxySwitchSettings &settings);

// Puts back the saved settings and removes the record; nothing to do without
// one. On failure the record stays for the next attempt.
ProxySwitchResult restoreDesktopProxy(const ProxySwitchSettings &settings);

bool hasProxySwitchRecord(const ProxySwitchSettings &settings);

// Why a switched desktop is kept (and whether ours had to be put back), or
// that it was given back.
enum class RestoreOutcome {
    NothingSwitched,
    SessionLive,
    SwitchedBack,
    KeepingFailed,
    SessionStarting,
    Restored,
    Failed,
};
const char *describe(RestoreOutcome outcome);

// Gives the user's settings back unless a live session may still need ours:
// the daemon's session marker names a live daemon, or the switch is recent and
// its switcher alive. The marker counts only where no one but the daemon can
// have written it (it and its folder root's or the daemon's user's, writable
// by no one else); a listener on the agent's port never counts, as any user's
// program may hold that port. While the session runs, settings changed away
// from ours are switched back. Idempotent, and serialised with the switch
// across processes.
RestoreOutcome restoreIfAbandoned(const ProxySwitchSettings &settings, std::string *error = nullptr);

// One look of a watcher: `restoreIfAbandoned`, and a line saying what it
// found when that differs from the last look (or it restored or switched
// back), else empty.
class AbandonedProxyCheck {
public:
    explicit AbandonedProxyCheck(ProxySwitchSettings settings)
        : settings_(std::move(settings))
    { }
    std::string run();

private:
    ProxySwitchSettings settings_;
    RestoreOutcome last_ = RestoreOutcome::NothingSwitched;
};

// The host's watcher: the check once a second on a thread of its own, while
// it exists. The supervisor does the same in its own loop.
class ProxyWatcher {
public:
    using Log = std::function<void(const std::string &)>;
    ProxyWatcher(ProxySwitchSettings settings, std::chrono::milliseconds interval, Log log);
    ~ProxyWatcher();
    ProxyWatcher(const ProxyWatcher &) = delete;
    ProxyWatcher &operator=(const ProxyWatcher &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace twk::host::setup
