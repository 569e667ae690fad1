#include "platform/daemon/systemd_service_manager.h"

#include "platform/tools/qt_tool_request.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace twk::host::daemon {

namespace {

using certs::ToolResult;

// Every client connection costs the daemon a descriptor, and systemd's usual
// soft limit of 1024 is within reach of any local user who opens that many.
constexpr int kDaemonOpenFileLimit = 65536;

// One ExecStart word: quoted, with systemd's specifiers and variables escaped.
QString unitWord(QString word)
{
    word.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    word.replace(QLatin1Char('"'), QLatin1String("\\\""));
    word.replace(QLatin1Char('%'), QLatin1String("%%"));
    word.replace(QLatin1Char('$'), QLatin1String("$$"));
    return QLatin1Char('"') + word + QLatin1Char('"');
}

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

ServiceError adminError(const QString &step, const ToolResult &r)
{
    ServiceError e;
    switch (r.outcome) {
    case ToolResult::Outcome::Dismissed:
        e.code = kErrorAuthDismissed;
        e.message = QStringLiteral("Authorization was dismissed (%1).").arg(step);
        break;
    case ToolResult::Outcome::HelperMissing:
    case ToolResult::Outcome::ToolMissing:
        e.message = QStringLiteral("%1: %2").arg(step, tools::toolText(r));
        break;
    default:
        e.message = r.text().empty() ? QStringLiteral("%1 failed with status %2").arg(step).arg(r.exitCode)
                                     : QStringLiteral("%1 failed: %2").arg(step, tools::toolText(r).left(1000));
    }
    return e;
}

} // namespace

std::optional<QString> systemdUnitText(const LaunchPlist &plist)
{
    QStringList words {unitWord(plist.program)};
    for (const QString &a : plist.arguments)
        words << unitWord(a);
    if (hasLineBreak(plist.label) || hasLineBreak(words.join(QLatin1Char(' '))))
        return std::nullopt;
    QString unit;
    unit += QStringLiteral("[Unit]\nDescription=Tarnwick daemon (%1)\nAfter=network.target\n\n").arg(plist.label);
    unit += QStringLiteral("[Service]\nType=simple\nExecStart=%1\n").arg(words.join(QLatin1Char(' ')));
    unit += QStringLiteral("LimitNOFILE=%1\n").arg(kDaemonOpenFileLimit);
    unit += plist.keepAlive ? QStringLiteral("Restart=always\nRestartSec=1\n") : QStringLiteral("Restart=no\n");
    unit += QStringLiteral("\n[Install]\nWantedBy=multi-user.target\n");
    return unit;
}

SystemdServiceManager::SystemdServiceManager(ServiceManagerSettings settings,
    std::shared_ptr<certs::AdministratorHelper> admin, std::shared_ptr<tools::ToolRunner> runner)
    : settings_(std::move(settings))
    , admin_(std::move(admin))
    , runner_(std::move(runner))
{ }

QString SystemdServiceManager::unitPath(const LaunchPlist &plist) const
{
    return QDir(settings_.systemdUnitDir).filePath(unitName(plist));
}

std::optional<ServiceError> SystemdServiceManager::registerService()
{
    std::lock_guard lock(mutex_);
    const auto plist = readLaunchPlist(settings_.launchPlistPath(), settings_.bundlePath);
    if (!plist)
        return std::nullopt; // the status answers "not found"
    // A label names a file in the unit directory: no path of its own.
    if (plist->label.contains(QLatin1Char('/')) || plist->label.startsWith(QLatin1Char('.')))
        return ServiceError {kServiceManagerErrorDomain, kErrorToolFailed,
            QStringLiteral("Invalid service label: %1").arg(plist->label)};
    const auto unit = systemdUnitText(*plist);
    if (!unit)
        return ServiceError {kServiceManagerErrorDomain, kErrorToolFailed,
            QStringLiteral("The launch plist holds a value a unit file cannot carry.")};

    QTemporaryFile staged; // 0600, a name of its own in the temporary directory
    if (!staged.open() || staged.write(unit->toUtf8()) < 0 || !staged.flush())
        return ServiceError {kServiceManagerErrorDomain, kErrorToolFailed,
            QStringLiteral("Could not stage the unit file: ") + staged.errorString()};

    const ToolResult install = admin_->run(
        QStringLiteral("install"), {QStringLiteral("-m"), QStringLiteral("0644"), staged.fileName(), unitPath(*plist)});
    if (!install.ok())
        return adminError(QStringLiteral("install"), install);
    const ToolResult reload = admin_->run(settings_.systemctl, {QStringLiteral("daemon-reload")});
    if (!reload.ok())
        return adminError(QStringLiteral("systemctl daemon-reload"), reload);
    // The unit is in place; when enabling is refused the status tells that
    // approval is still needed.
    const ToolResult enable =
        admin_->run(settings_.systemctl, {QStringLiteral("enable"), QStringLiteral("--now"), unitName(*plist)});
    if (!enable.ok() && enable.outcome != ToolResult::Outcome::Dismissed)
        return adminError(QStringLiteral("systemctl enable"), enable);
    return std::nullopt;
}

std::optional<ServiceError> SystemdServiceManager::unregisterService()
{
    std::lock_guard lock(mutex_);
    const auto plist = readLaunchPlist(settings_.launchPlistPath(), settings_.bundlePath);
    if (!plist || !QFileInfo::exists(unitPath(*plist)))
        return ServiceError {kServiceManagerErrorDomain, kErrorNotRegistered, QStringLiteral("Nothing is registered.")};
    const ToolResult disable =
        admin_->run(settings_.systemctl, {QStringLiteral("disable"), QStringLiteral("--now"), unitName(*plist)});
    if (!disable.ok())
        return adminError(QStringLiteral("systemctl disable"), disable);
    const ToolResult remove =
        admin_->run(QStringLiteral("rm"), {QStringLiteral("-f"), QStringLiteral("--"), unitPath(*plist)});
    if (!remove.ok())
        return adminError(QStringLiteral("rm"), remove);
    const ToolResult reload = admin_->run(settings_.systemctl, {QStringLiteral("daemon-reload")});
    if (!reload.ok())
        return adminError(QStringLiteral("systemctl daemon-reload"), reload);
    return std::nullopt;
}

ServiceStatus SystemdServiceManager::status()
{
    std::lock_guard lock(mutex_);
    const auto plist = readLaunchPlist(settings_.launchPlistPath(), settings_.bundlePath);
    if (!plist)
        return ServiceStatus::NotFound;
    if (!QFileInfo::exists(unitPath(*plist)))
        return ServiceStatus::NotRegistered;
    const ToolResult r = runner_->run(tools::toolRequest(
        settings_.systemctl, {QStringLiteral("is-enabled"), unitName(*plist)}, std::chrono::seconds(10)));
    const QString word = tools::toolText(r).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (word == QLatin1String("enabled") || word == QLatin1String("enabled-runtime"))
        return ServiceStatus::Enabled;
    return ServiceStatus::RequiresApproval;
}

} // namespace twk::host::daemon
