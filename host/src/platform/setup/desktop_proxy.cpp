#include "platform/setup/desktop_proxy.h"

#include "twk/common/daemon_home.h"

#include "platform/setup/setup_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>

namespace twk::host::setup {

namespace {

// gsettings prints one value; a proxy setting is never near this long.
constexpr qint64 kMaxOutputBytes = 64 * 1024;

struct Key {
    QString schema;
    QString key;
};

// The settings we change, in the order they are restored: the mode first, so
// the user's hosts are never in use half-restored.
const QList<Key> &proxyKeys()
{
    static const QList<Key> keys {
        {QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")},
        {QStringLiteral("org.gnome.system.proxy"), QStringLiteral("ignore-hosts")},
        {QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")},
        {QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")},
        {QStringLiteral("org.gnome.system.proxy.https"), QStringLiteral("host")},
        {QStringLiteral("org.gnome.system.proxy.https"), QStringLiteral("port")},
    };
    return keys;
}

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
    , savedPath_(std::move(savedPath))
{ }

bool GsettingsDesktopProxy::available()
{
    return runTool(program_, {QStringLiteral("list-keys"), kSchema}).ok();
}

bool GsettingsDesktopProxy::set(const QString &schema, const QString &key, const QString &value, QString *error)
{
    const ToolResult r = runTool(program_, {QStringLiteral("set"), schema, key, value});
    if (!r.ok()) {
        *error = r.errorText;
        return false;
    }
    return true;
}

bool GsettingsDesktopProxy::apply(QString *error)
{
    // Remember only once: while a saved copy exists the current values are ours.
    if (!QFile::exists(savedPath_)) {
        QJsonArray saved;
        for (const Key &k : proxyKeys()) {
            const ToolResult r = runTool(program_, {QStringLiteral("get"), k.schema, k.key});
            if (!r.ok()) {
                *error = r.errorText;
                return false;
            }
            saved.append(QJsonObject {{"schema", k.schema}, {"key", k.key}, {"value", firstLine(r.out)}});
        }
        if (!ensurePrivateDir(QFileInfo(savedPath_).absolutePath(), error))
            return false;
        QSaveFile f(savedPath_);
        if (!f.open(QIODevice::WriteOnly)) {
            *error = f.errorString();
            return false;
        }
        f.write(QJsonDocument(saved).toJson());
        if (!f.commit()) {
            *error = f.errorString();
            return false;
        }
    }
    const QString host = QStringLiteral("'127.0.0.1'");
    // The port the daemon hands the agent: one setting for both.
    const QString port = QString::fromStdString(common::agentListenPort());
    return set(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host"), host, error) &&
        set(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port"), port, error) &&
        set(QStringLiteral("org.gnome.system.proxy.https"), QStringLiteral("host"), host, error) &&
        set(QStringLiteral("org.gnome.system.proxy.https"), QStringLiteral("port"), port, error) &&
        set(kSchema, QStringLiteral("ignore-hosts"), QStringLiteral("['localhost', '127.0.0.0/8', '::1']"), error) &&
        set(kSchema, QStringLiteral("mode"), QStringLiteral("'manual'"), error);
}

bool GsettingsDesktopProxy::hasRemembered()
{
    return QFile::exists(savedPath_);
}

bool GsettingsDesktopProxy::restore(QString *error)
{
    QFile f(savedPath_);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    const QJsonArray saved = QJsonDocument::fromJson(f.read(kMaxOutputBytes)).array();
    f.close();
    bool ok = true;
    for (const QJsonValue &v : saved) {
        const QJsonObject o = v.toObject();
        const QString schema = o.value("schema").toString();
        const QString key = o.value("key").toString();
        // Only the keys we changed: the file is ours, but it is read back as data.
        const bool known = std::any_of(
            proxyKeys().begin(), proxyKeys().end(), [&](const Key &k) { return k.schema == schema && k.key == key; });
        if (known && !set(schema, key, o.value("value").toString(), error))
            ok = false;
    }
    // Kept on failure so the next stop can try again.
    if (ok)
        QFile::remove(savedPath_);
    return ok;
}

} // namespace twk::host::setup
