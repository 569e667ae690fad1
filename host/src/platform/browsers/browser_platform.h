#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <vector>

namespace twk::host::browsers {

// One process as the system lists it. `executable` is the full path of its
// program (the exe link, else argv[0]); `startTime` tells a reused pid apart.
struct ProcessInfo {
    qint32 pid = 0;
    qint32 parentPid = 0;
    uid_t uid = 0;
    QString executable;
    QString command; // the short name the kernel keeps (comm)
    quint64 startTime = 0;
    QStringList arguments; // argv, the program first
    // Where its windows would go, from its environment; empty when unset or
    // unreadable.
    QString display; // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
    // The login session it belongs to (the kernel's session id, else
    // XDG_SESSION_ID); empty when unknown.
    QString loginSession;
};

// The desktop session whose browsers the user is offered to close: the
// display and login session of the program asking.
struct DesktopSession {
    QString display;
    QString waylandDisplay;
    QString loginSession;
    bool operator==(const DesktopSession &) const = default;
};

class ProcessLister {
public:
    virtual ~ProcessLister() = default;
    // In ascending pid order.
    virtual std::vector<ProcessInfo> processes() const = 0;
};

enum class SignalOutcome { Sent, Refused };

class ProcessSignaller {
public:
    virtual ~ProcessSignaller() = default;
    // The ordinary quit request (SIGTERM) to exactly this process, never another
    // that reused its pid.
    virtual SignalOutcome terminate(const ProcessInfo &process) = 0;
};

class ApplicationLauncher {
public:
    virtual ~ApplicationLauncher() = default;
    // Launches the first of these desktop entries that is installed; false when
    // none is found or no launcher tool succeeds.
    virtual bool launchDesktopEntry(const QStringList &desktopIds) = 0;
};

} // namespace twk::host::browsers
