#include "platform/setup/proxy_switch.h"

#include "twk/common/daemon_locations.h"
#include "twk/common/daemon_records.h"
#include "twk/common/process_identity.h"
#include "twk/common/environment.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

namespace twk::host::setup {

namespace {

using tools::firstLine;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kMaxRecordBytes = 256 * 1024;
constexpr auto kToolTimeout = 10s;

struct Key {
    const char *schema;
    const char *key;
};

// The settings we change, in the order they are restored: the mode first, so
// the user's hosts are never in use half-restored.
constexpr Key kProxyKeys[] = {
    {"org.gnome.system.proxy", "mode"},
    {"org.gnome.system.proxy", "ignore-hosts"},
    {"org.gnome.system.proxy.http", "host"},
    {"org.gnome.system.proxy.http", "port"},
    {"org.gnome.system.proxy.https", "host"},
    {"org.gnome.system.proxy.https", "port"},
};

std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "";
}

struct ToolOutcome {
    bool ok = false;
    std::string out;
    std::string error;
};

ToolOutcome runProgram(const ProxySwitchSettings &s, std::vector<std::string> argv)
{
    tools::ToolRequest request;
    request.argv = std::move(argv);
    request.timeout = kToolTimeout;
    const tools::ToolResult r = s.runner->run(request);
    return {r.ok(), r.out, r.error};
}

std::string parentOf(const std::string &path)
{
    const auto parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

bool ensurePrivateDir(const std::string &dir, std::string *error)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = "Cannot create directory " + dir + ": " + ec.message();
        return false;
    }
    ::chmod(dir.c_str(), 0700);
    return true;
}

void syncDirectory(const std::string &dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Holds the switch's lock: the host's start and stop, its watcher and the
// supervisor's may run at once in different processes.
class RecordLock {
public:
    explicit RecordLock(const std::string &recordPath)
    {
        fd_ = ::open((recordPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~RecordLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

enum class RecordState { Missing, Readable, Unreadable };

RecordState readRecord(const std::string &path, json *out)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return RecordState::Missing;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return RecordState::Unreadable;
    std::string text(kMaxRecordBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    if (text.size() > kMaxRecordBytes)
        return RecordState::Unreadable;
    *out = json::parse(text, nullptr, false);
    // The first form of the record: the saved settings alone.
    if (out->is_array())
        *out = json {{"saved", std::move(*out)}};
    if (out->is_discarded() || !out->is_object() || !(*out)["saved"].is_array())
        return RecordState::Unreadable;
    return RecordState::Readable;
}

bool writeRecordDurably(const std::string &path, const json &record, std::string *error)
{
    const std::string dir = parentOf(path);
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = "Cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = record.dump(2) + "\n";
    bool ok = ::fchmod(fd, 0600) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? std::size_t(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        *error = "Cannot write " + path + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    syncDirectory(dir);
    return true;
}

// Written, then read back: gsettings without its store (no session bus for
// dconf, the memory back end) takes every write, exits 0 and keeps none.
// `value` is in the form gsettings prints.
bool setKey(const ProxySwitchSettings &s, const std::string &schema, const std::string &key, const std::string &value,
    std::string *error)
{
    const ToolOutcome r = runProgram(s, {s.gsettingsProgram, "set", schema, key, value});
    if (!r.ok) {
        *error = r.error;
        return false;
    }
    const ToolOutcome back = runProgram(s, {s.gsettingsProgram, "get", schema, key});
    if (back.ok && firstLine(back.out) == value)
        return true;
    *error = "GNOME's proxy setting " + schema + " " + key +
        " did not keep its new value: the desktop's settings store cannot be reached";
    return false;
}

ProxySwitchResult restoreLocked(const ProxySwitchSettings &s)
{
    json record;
    switch (readRecord(s.recordPath, &record)) {
    case RecordState::Missing:
        return {true, ""};
    case RecordState::Unreadable:
        // Kept: it may be all that is left of the user's settings.
        return {false, "The saved desktop proxy settings in " + s.recordPath + " cannot be read"};
    case RecordState::Readable:
        break;
    }
    std::string error;
    bool ok = true;
    // In our order, mode first, whatever order the file lists them in.
    for (const Key &k : kProxyKeys) {
        for (const json &entry : record["saved"]) {
            if (!entry.is_object() || entry.value("schema", "") != k.schema || entry.value("key", "") != k.key)
                continue;
            const json value = entry.value("value", json());
            if (value.is_string() && !setKey(s, k.schema, k.key, value.get<std::string>(), &error))
                ok = false;
        }
    }
    if (!ok)
        return {false, error}; // kept, so that the next attempt can try again
    ::unlink(s.recordPath.c_str());
    syncDirectory(parentOf(s.recordPath));
    return {true, ""};
}

// Only the daemon can have written it: the file and its folder belong to root
// or the daemon's user, and no one else may write either. Any user's program
// may listen on the agent's port or name a live pid in a file of its own.
bool writtenByDaemon(const std::string &path, uid_t daemonUid)
{
    const auto trusted = [daemonUid](const struct stat &st) {
        return (st.st_uid == 0 || st.st_uid == daemonUid) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    struct stat folder { };
    struct stat file { };
    return ::stat(parentOf(path).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) && trusted(folder) &&
        ::lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && trusted(file);
}

bool sessionLive(const ProxySwitchSettings &s)
{
    return !s.sessionMarkerPath.empty() && writtenByDaemon(s.sessionMarkerPath, s.daemonUid) &&
        common::sessionMarkerLive(s.sessionMarkerPath);
}

struct Setting {
    const char *schema;
    const char *key;
    std::string value;
};

// Ours, as gsettings prints them back, the mode last: browsers never use the
// agent half set.
std::vector<Setting> ourSettings(const ProxySwitchSettings &s)
{
    const std::string host = "'" + s.agentHost + "'";
    return {
        {"org.gnome.system.proxy.http", "host", host},
        {"org.gnome.system.proxy.http", "port", s.agentPort},
        {"org.gnome.system.proxy.https", "host", host},
        {"org.gnome.system.proxy.https", "port", s.agentPort},
        {"org.gnome.system.proxy", "ignore-hosts", "['localhost', '127.0.0.0/8', '::1']"},
        {"org.gnome.system.proxy", "mode", "'manual'"},
    };
}

bool applyOurs(const ProxySwitchSettings &s, std::string *error)
{
    for (const Setting &o : ourSettings(s))
        if (!setKey(s, o.schema, o.key, o.value, error))
            return false;
    return true;
}

// During a session: ours again when anything changed them.
RestoreOutcome keepOurs(const ProxySwitchSettings &s, std::string *error)
{
    for (const Setting &o : ourSettings(s)) {
        const ToolOutcome r = runProgram(s, {s.gsettingsProgram, "get", o.schema, o.key});
        if (r.ok && firstLine(r.out) == o.value)
            continue;
        std::string failure = r.error;
        if (!r.ok || !applyOurs(s, &failure)) {
            if (error)
                *error = failure;
            return RestoreOutcome::KeepingFailed;
        }
        return RestoreOutcome::SwitchedBack;
    }
    return RestoreOutcome::SessionLive;
}

long long nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The switcher still runs in this boot: the host, before its START reached the daemon.
bool switcherAlive(const json &record)
{
    const json by = record.value("switchedBy", json::object());
    if (!by.is_object() || record.value("bootId", "") != common::currentBootId())
        return false;
    const common::ProcessIdentity id {by.value("pid", 0L), by.value("startTime", 0ULL)};
    return common::processAlive(id);
}

} // namespace

std::string hostStateDirectory()
{
    if (const std::string dir = env(common::kEnvHostStateDir); !dir.empty())
        return dir;
    std::string base = env("XDG_STATE_HOME");
    if (base.empty()) {
        const std::string home = env("HOME");
        base = (home.empty() ? std::string("/tmp") : home) + "/.local/state";
    }
    return base + "/tarnwick";
}

ProxySwitchSettings ProxySwitchSettings::fromEnvironment(bool daemonRunsAsRoot)
{
    ProxySwitchSettings s;
    s.recordPath = hostStateDirectory() + "/" + kProxySwitchRecordName;
    s.gsettingsProgram = env(common::kEnvGsettings);
    if (s.gsettingsProgram.empty())
        s.gsettingsProgram = common::kDefaultGsettings;
    s.agentPort = common::agentListenPort();
    s.sessionMarkerPath = common::sessionMarkerPathFor(daemonRunsAsRoot).string();
    s.daemonUid = daemonRunsAsRoot ? 0 : ::geteuid();
    return s;
}

bool hasProxySwitchRecord(const ProxySwitchSettings &settings)
{
    struct stat st { };
    return ::lstat(settings.recordPath.c_str(), &st) == 0;
}

ProxySwitchResult switchDesktopProxy(const ProxySwitchSettings &s)
{
    std::string error;
    if (!ensurePrivateDir(parentOf(s.recordPath), &error))
        return {false, error};
    RecordLock lock(s.recordPath);
    if (!lock.held())
        return {false, "Cannot lock " + s.recordPath + ".lock: " + std::strerror(errno)};

    json record;
    switch (readRecord(s.recordPath, &record)) {
    case RecordState::Unreadable:
        // Refused rather than replaced: its copy of the user's settings is
        // lost once overwritten, and the desktop may hold ours now.
        return {false, "The saved desktop proxy settings in " + s.recordPath + " cannot be read"};
    case RecordState::Missing: {
        json saved = json::array();
        for (const Key &k : kProxyKeys) {
            const ToolOutcome r = runProgram(s, {s.gsettingsProgram, "get", k.schema, k.key});
            if (!r.ok)
                return {false, r.error};
            saved.push_back({{"schema", k.schema}, {"key", k.key}, {"value", firstLine(r.out)}});
        }
        record = json {{"saved", saved}};
        break;
    }
    case RecordState::Readable:
        break; // already switched: its saved copy is the user's, ours is the desktop's
    }
    // Who switched now: a new session starts, with its own grace.
    const auto self = common::currentProcessIdentity();
    record["switchedBy"] = {{"pid", self.pid}, {"startTime", self.startTime}};
    record["bootId"] = common::currentBootId();
    record["switchedAt"] = nowSeconds();
    record.erase("sessionSeen");
    // On disk before the first setting changes: a crash in between leaves a
    // record of the user's own values, and restoring them is harmless.
    if (!writeRecordDurably(s.recordPath, record, &error))
        return {false, error};

    if (!applyOurs(s, &error))
        return {false, error};
    return {true, ""};
}

ProxySwitchResult restoreDesktopProxy(const ProxySwitchSettings &s)
{
    if (!hasProxySwitchRecord(s))
        return {true, ""};
    RecordLock lock(s.recordPath);
    if (!lock.held())
        return {false, "Cannot lock " + s.recordPath + ".lock: " + std::strerror(errno)};
    return restoreLocked(s);
}

const char *describe(RestoreOutcome outcome)
{
    switch (outcome) {
    case RestoreOutcome::NothingSwitched:
        return "the desktop proxy is the user's";
    case RestoreOutcome::SessionLive:
        return "the daemon runs a session: the desktop proxy stays switched";
    case RestoreOutcome::SwitchedBack:
        return "the desktop proxy was changed during the session: switched back to the agent";
    case RestoreOutcome::KeepingFailed:
        return "the desktop proxy could not be kept at the agent";
    case RestoreOutcome::SessionStarting:
        return "a session is starting: the desktop proxy stays switched";
    case RestoreOutcome::Restored:
        return "the user's desktop proxy settings were given back";
    case RestoreOutcome::Failed:
        return "the user's desktop proxy settings could not be given back";
    }
    return "";
}

RestoreOutcome restoreIfAbandoned(const ProxySwitchSettings &s, std::string *error)
{
    if (!hasProxySwitchRecord(s))
        return RestoreOutcome::NothingSwitched;
    RecordLock lock(s.recordPath);
    json record;
    const RecordState state = readRecord(s.recordPath, &record);
    if (state == RecordState::Missing)
        return RestoreOutcome::NothingSwitched;

    if (sessionLive(s)) {
        // Without the user's copy ours are not forced back: the end could not undo them.
        if (state == RecordState::Unreadable)
            return RestoreOutcome::SessionLive;
        // From now on the session has been seen: its end is not a start's grace.
        if (!record.value("sessionSeen", false)) {
            record["sessionSeen"] = true;
            std::string ignored;
            writeRecordDurably(s.recordPath, record, &ignored);
        }
        return keepOurs(s, error);
    }
    if (state == RecordState::Readable && !record.value("sessionSeen", false) && switcherAlive(record) &&
        nowSeconds() - record.value("switchedAt", 0LL) < s.startGrace.count())
        return RestoreOutcome::SessionStarting;

    const ProxySwitchResult r = restoreLocked(s);
    if (!r.ok && error)
        *error = r.error;
    return r.ok ? RestoreOutcome::Restored : RestoreOutcome::Failed;
}

std::string AbandonedProxyCheck::run()
{
    std::string error;
    const RestoreOutcome outcome = restoreIfAbandoned(settings_, &error);
    const bool news =
        outcome != last_ || outcome == RestoreOutcome::Restored || outcome == RestoreOutcome::SwitchedBack;
    // Switched back, the session runs on: its next quiet look is no news.
    last_ = outcome == RestoreOutcome::SwitchedBack ? RestoreOutcome::SessionLive : outcome;
    if (!news)
        return {};
    return std::string(describe(outcome)) + (error.empty() ? "" : ": " + error);
}

ProxyWatcher::ProxyWatcher(ProxySwitchSettings settings, std::chrono::milliseconds interval, Log log)
{
    thread_ = std::thread([this, check = AbandonedProxyCheck(std::move(settings)), interval, log]() mutable {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            lock.unlock();
            if (const std::string line = check.run(); !line.empty())
                log(line);
            lock.lock();
            wake_.wait_for(lock, interval, [this] { return stop_; });
        }
    });
}

ProxyWatcher::~ProxyWatcher()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

} // namespace twk::host::setup
