#include "platform/daemon/session_service_manager.h"

#include "platform/daemon/launch_plist.h"
#include "platform/tools/qt_tool_request.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QSaveFile>

#include <signal.h>

namespace twk::host::daemon {

namespace {

constexpr qint64 kMaxRecordBytes = 64 * 1024;

bool writeRecord(const QString &path, const QJsonObject &record, QString &error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(record).toJson());
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

// The command line of a process that is alive (neither gone nor a zombie left
// for a container's init to reap); empty once an exiting process has lost its
// memory but not yet ended.
std::optional<QByteArray> liveCommandLine(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray s = stat.read(4096);
    const qsizetype paren = s.lastIndexOf(')');
    if (paren < 0 || paren + 2 >= s.size() || s.at(paren + 2) == 'Z')
        return std::nullopt;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return std::nullopt;
    return cmdline.read(64 * 1024);
}

bool startedFor(const QByteArray &commandLine, const QString &recordPath)
{
    return commandLine.split('\0').contains(recordPath.toLocal8Bit());
}

// A process counts as our supervisor when it is alive and was started for this
// record.
bool isSupervisor(qint64 pid, const QString &recordPath)
{
    const auto commandLine = liveCommandLine(pid);
    return commandLine && startedFor(*commandLine, recordPath);
}

// Our supervisor, or a process on its way out that may still be it (closing
// files, waiting on its child): stopped means ended.
bool notEnded(qint64 pid, const QString &recordPath)
{
    const auto commandLine = liveCommandLine(pid);
    return commandLine && (commandLine->isEmpty() || startedFor(*commandLine, recordPath));
}

ServiceError toolError(const QString &message)
{
    return ServiceError {kServiceManagerErrorDomain, kErrorToolFailed, message};
}

} // namespace

std::optional<QJsonObject> readRegistrationRecord(const QString &path)
{
    QFile file(path);
    if (file.size() > kMaxRecordBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return QJsonObject {}; // present but unreadable: still a registration to clear
    return doc.object();
}

SessionServiceManager::SessionServiceManager(ServiceManagerSettings settings, std::shared_ptr<tools::ToolRunner> runner)
    : settings_(std::move(settings))
    , runner_(std::move(runner))
{ }

qint64 SessionServiceManager::liveSupervisorLocked()
{
    const QString path = settings_.registrationRecordPath();
    const auto record = readRegistrationRecord(path);
    if (!record)
        return 0;
    const qint64 pid = record->value(QStringLiteral("supervisorPid")).toInteger();
    return isSupervisor(pid, path) ? pid : 0;
}

qint64 SessionServiceManager::supervisorPid()
{
    std::lock_guard lock(mutex_);
    return liveSupervisorLocked();
}

ServiceStatus SessionServiceManager::status()
{
    std::lock_guard lock(mutex_);
    if (!QFileInfo::exists(settings_.launchPlistPath()))
        return ServiceStatus::NotFound;
    // A record whose supervisor is gone (a new login session) did not take effect.
    return liveSupervisorLocked() ? ServiceStatus::Enabled : ServiceStatus::NotRegistered;
}

std::optional<ServiceError> SessionServiceManager::registerService()
{
    std::lock_guard lock(mutex_);
    const auto plist = readLaunchPlist(settings_.launchPlistPath(), settings_.bundlePath);
    if (!plist)
        return std::nullopt; // the status answers "not found"
    if (!QFileInfo(plist->program).isExecutable())
        return toolError(QStringLiteral("Daemon program not found at %1").arg(plist->program));
    if (!QFileInfo(settings_.supervisorPath).isExecutable())
        return toolError(QStringLiteral("Daemon supervisor not found at %1").arg(settings_.supervisorPath));

    const QString path = settings_.registrationRecordPath();
    if (const qint64 pid = liveSupervisorLocked()) {
        const auto record = readRegistrationRecord(path);
        if (record && record->value(QStringLiteral("program")).toString() == plist->program)
            return std::nullopt; // already running this daemon
        if (auto error = stopLocked())
            return error;
    }
    if (!QDir().mkpath(settings_.hostStateDir))
        return toolError(QStringLiteral("Could not create %1").arg(settings_.hostStateDir));
    QFile::setPermissions(
        settings_.hostStateDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QJsonObject record {
        {QStringLiteral("backend"), QStringLiteral("session")},
        {QStringLiteral("label"), plist->label},
        {QStringLiteral("program"), plist->program},
        {QStringLiteral("arguments"), QJsonArray::fromStringList(plist->arguments)},
        {QStringLiteral("keepAlive"), plist->keepAlive},
        {QStringLiteral("supervisor"), settings_.supervisorPath},
        {QStringLiteral("registeredAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
    };
    QString error;
    // The supervisor runs while the record exists, so the record comes first.
    if (!writeRecord(path, record, error))
        return toolError(QStringLiteral("Could not write %1: %2").arg(path, error));

    QStringList args {QStringLiteral("--record"), path};
    if (plist->keepAlive)
        args << QStringLiteral("--keep-alive");
    // It outlives the host, so it gives the user's proxy settings back when a
    // session dies with the window gone.
    args << QStringLiteral("--proxy-record") << settings_.proxySwitchRecordPath();
    args << QStringLiteral("--") << plist->program << plist->arguments;
    tools::DetachedRequest request;
    request.argv = tools::argumentVector(settings_.supervisorPath, args);
    request.logPath = QDir(settings_.hostStateDir).filePath(QStringLiteral("daemon.log")).toStdString();
    const tools::DetachedStart launch = runner_->startDetached(request);
    const qint64 pid = launch.pid;
    if (!pid) {
        QFile::remove(path);
        return toolError(QStringLiteral("Could not start %1: %2")
                             .arg(settings_.supervisorPath, QString::fromStdString(launch.error)));
    }
    record.insert(QStringLiteral("supervisorPid"), pid);
    if (!writeRecord(path, record, error)) {
        QFile::remove(path); // the supervisor ends on its own without the record
        return toolError(QStringLiteral("Could not write %1: %2").arg(path, error));
    }
    // startDetached returns once the exec has begun, but the kernel shows the
    // new command line a moment later; the status reads "enabled" from then on.
    QDeadlineTimer shown(kStartTimeoutMs);
    while (!isSupervisor(pid, path) && !shown.hasExpired())
        QThread::msleep(5);
    return std::nullopt;
}

std::optional<ServiceError> SessionServiceManager::unregisterService()
{
    std::lock_guard lock(mutex_);
    if (!QFileInfo::exists(settings_.registrationRecordPath()))
        return ServiceError {kServiceManagerErrorDomain, kErrorNotRegistered, QStringLiteral("Nothing is registered.")};
    return stopLocked();
}

std::optional<ServiceError> SessionServiceManager::stopLocked()
{
    const QString path = settings_.registrationRecordPath();
    const qint64 pid = liveSupervisorLocked();
    if (!QFile::remove(path) && QFileInfo::exists(path))
        return toolError(QStringLiteral("Could not remove %1").arg(path));
    if (!pid)
        return std::nullopt;
    // The supervisor also stops on its own once the record is gone; the signal
    // only saves it the wait for its next look.
    ::kill(pid_t(pid), SIGTERM);
    QDeadlineTimer deadline(kStopTimeoutMs);
    while (notEnded(pid, path) && !deadline.hasExpired())
        QThread::msleep(50);
    if (isSupervisor(pid, path)) {
        ::kill(pid_t(pid), SIGKILL);
        return toolError(QStringLiteral("The daemon supervisor (pid %1) did not stop in time").arg(pid));
    }
    return std::nullopt;
}

} // namespace twk::host::daemon
