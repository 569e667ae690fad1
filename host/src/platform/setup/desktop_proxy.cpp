#include "platform/setup/desktop_proxy.h"

#include <QProcess>

namespace twk::host::setup {

namespace {

// gsettings prints one value; a proxy setting is never near this long.
constexpr qint64 kMaxOutputBytes = 64 * 1024;

QString firstLine(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).section(QLatin1Char('\n'), 0, 0).trimmed().left(200);
}

} // namespace

ToolResult runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    ToolResult r;
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, arguments, QIODevice::ReadOnly);
    if (!p.waitForStarted(timeoutMs)) {
        r.errorText = QStringLiteral("%1 is not available").arg(program);
        return r;
    }
    r.started = true;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        r.errorText = QStringLiteral("%1 did not finish").arg(program);
        return r;
    }
    r.out = p.readAllStandardOutput().left(kMaxOutputBytes);
    const QByteArray err = p.readAllStandardError().left(kMaxOutputBytes);
    if (p.exitStatus() != QProcess::NormalExit) {
        r.errorText = QStringLiteral("%1 crashed").arg(program);
        return r;
    }
    r.exitCode = p.exitCode();
    if (r.exitCode != 0) {
        const QString detail = firstLine(err);
        r.errorText =
            detail.isEmpty() ? QStringLiteral("%1 failed with status %2").arg(program).arg(r.exitCode) : detail;
    }
    return r;
}

GsettingsDesktopProxy::GsettingsDesktopProxy(QString program, QString savedPath)
    : program_(std::move(program))
    , settings_(ProxySwitchSettings::fromEnvironment(false))
{
    settings_.gsettingsProgram = program_.toStdString();
    settings_.recordPath = savedPath.toStdString();
}

bool GsettingsDesktopProxy::available()
{
    return runTool(program_, {QStringLiteral("list-keys"), kSchema}).ok();
}

bool GsettingsDesktopProxy::apply(QString *error)
{
    const ProxySwitchResult r = switchDesktopProxy(settings_);
    if (!r.ok)
        *error = QString::fromStdString(r.error);
    return r.ok;
}

bool GsettingsDesktopProxy::hasRemembered()
{
    return hasProxySwitchRecord(settings_);
}

bool GsettingsDesktopProxy::restore(QString *error)
{
    const ProxySwitchResult r = restoreDesktopProxy(settings_);
    if (!r.ok)
        *error = QString::fromStdString(r.error);
    return r.ok;
}

} // namespace twk::host::setup
