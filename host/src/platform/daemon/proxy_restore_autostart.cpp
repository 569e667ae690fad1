#include "platform/daemon/proxy_restore_autostart.h"

#include "twk/common/environment.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace twk::host::daemon {

namespace {

// Desktop entries' Exec quoting: inside double quotes, ", `, $ and \ are escaped.
QString quoted(const QString &argument)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

} // namespace

QString autostartDirectory()
{
    if (const QString dir = qEnvironmentVariable(common::kEnvAutostartDir); !dir.isEmpty())
        return dir;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("autostart"));
}

QString proxyRestoreAutostartEntry(const QString &hostProgram)
{
    // The program's % signs would be field codes for the launcher.
    QString program = hostProgram;
    program.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tarnwick proxy restore\n"
                          "Comment=Gives back the desktop proxy settings of a focus session that ended with the "
                          "machine\n"
                          "Exec=%1 --restore-proxy\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quoted(program));
}

ProxyRestoreAutostart::ProxyRestoreAutostart(
    std::shared_ptr<ServiceManager> inner, const ServiceManagerSettings &settings)
    : inner_(std::move(inner))
    , hostProgram_(QDir(settings.bundlePath).filePath(QStringLiteral("Contents/MacOS/Tarnwick")))
    , entryPath_(QDir(autostartDirectory()).filePath(QString::fromUtf8(kProxyRestoreAutostartName)))
    , proxyRecordPath_(settings.proxySwitchRecordPath())
{ }

std::optional<ServiceError> ProxyRestoreAutostart::registerService()
{
    auto error = inner_->registerService();
    if (error)
        return error;
    QSaveFile entry(entryPath_);
    if (!QDir().mkpath(QDir(autostartDirectory()).absolutePath()) || !entry.open(QIODevice::WriteOnly) ||
        entry.write(proxyRestoreAutostartEntry(hostProgram_).toUtf8()) < 0 || !entry.commit())
        std::printf("[Proxy] Could not write the autostart entry %s: %s\n", qPrintable(entryPath_),
            qPrintable(entry.errorString()));
    return std::nullopt;
}

std::optional<ServiceError> ProxyRestoreAutostart::unregisterService()
{
    auto error = inner_->unregisterService();
    // Still needed while the user's settings wait to come back.
    if (!QFile::exists(proxyRecordPath_))
        QFile::remove(entryPath_);
    return error;
}

} // namespace twk::host::daemon
