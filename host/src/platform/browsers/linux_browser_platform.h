#pragma once

#include "twk/common/environment.h"

#include "platform/browsers/browser_platform.h"
#include "platform/tools/tool_runner.h"

#include <memory>
#include <optional>

namespace twk::host::browsers {

// Reads a /proc tree: <root>/<pid>/{status,stat,exe,cmdline,comm}.
class ProcProcessLister : public ProcessLister {
public:
    // TWK_PROC_ROOT, else "/proc".
    static QString defaultProcRoot();
    explicit ProcProcessLister(QString procRoot = defaultProcRoot());

    std::vector<ProcessInfo> processes() const override;
    std::optional<ProcessInfo> process(qint32 pid) const;

    // This program's own desktop session: its DISPLAY and WAYLAND_DISPLAY,
    // and its login session as /proc/self tells it.
    static DesktopSession currentDesktopSession();

private:
    QString root_;
};

// SIGTERM through a pidfd after checking that the pid still names the listed
// process (same owner, same start time), so a reused pid is never signalled.
class LinuxProcessSignaller : public ProcessSignaller {
public:
    explicit LinuxProcessSignaller(QString procRoot = ProcProcessLister::defaultProcRoot());
    SignalOutcome terminate(const ProcessInfo &process) override;

private:
    ProcProcessLister lister_;
};

// Finds desktop entries in the XDG data directories and launches them with
// gtk-launch, else `gio launch <file>`.
class DesktopEntryLauncher : public ApplicationLauncher {
public:
    struct Settings {
        QStringList dataDirs; // TWK_XDG_DATA_DIRS (colon-separated), else the XDG ones
        QString gtkLaunch = common::kDefaultGtkLaunch; // TWK_GTK_LAUNCH
        QString gio = common::kDefaultGio; // TWK_GIO
        int timeoutMs = 10000;
        static Settings fromEnvironment();
    };
    explicit DesktopEntryLauncher(Settings settings = Settings::fromEnvironment(),
        std::shared_ptr<tools::ToolRunner> runner = tools::systemToolRunner());

    bool launchDesktopEntry(const QStringList &desktopIds) override;
    // The path of the first installed entry, or empty.
    QString findDesktopEntry(const QStringList &desktopIds) const;

private:
    Settings settings_;
    std::shared_ptr<tools::ToolRunner> runner_;
};

} // namespace twk::host::browsers
