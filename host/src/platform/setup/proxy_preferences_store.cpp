#include "platform/setup/proxy_preferences_store.h"

#include "platform/setup/setup_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>
#include <QUuid>

namespace twk::host::setup {

namespace {

// A preferences file is a few configurations; anything larger is not ours.
constexpr qint64 kMaxFileBytes = 1 << 20;

// One process-wide lock: overlapping starts and stops read and rewrite the file.
QMutex &fileMutex()
{
    static QMutex m;
    return m;
}

QJsonObject toJson(const TransparentProxyConfiguration &c)
{
    QJsonObject o {{"id", c.id}, {"serverAddress", c.serverAddress}, {"localizedDescription", c.localizedDescription},
        {"isEnabled", c.enabled}, {"connectionStatus", int(c.status)}};
    if (c.protocolType)
        o.insert("protocolType", *c.protocolType);
    if (c.providerBundleIdentifier)
        o.insert("providerBundleIdentifier", *c.providerBundleIdentifier);
    return o;
}

TransparentProxyConfiguration fromJson(const QJsonObject &o)
{
    TransparentProxyConfiguration c;
    c.id = o.value("id").toString();
    if (o.value("protocolType").isString())
        c.protocolType = o.value("protocolType").toString();
    if (o.value("providerBundleIdentifier").isString())
        c.providerBundleIdentifier = o.value("providerBundleIdentifier").toString();
    c.serverAddress = o.value("serverAddress").toString();
    c.localizedDescription = o.value("localizedDescription").toString();
    c.enabled = o.value("isEnabled").toBool();
    const int status = o.value("connectionStatus").toInt(int(ProxyConnectionStatus::Disconnected));
    c.status = (status >= 0 && status <= 3) ? ProxyConnectionStatus(status) : ProxyConnectionStatus::Invalid;
    return c;
}

bool readAll(const QString &path, QList<TransparentProxyConfiguration> *out, QString *error)
{
    out->clear();
    QFile f(path);
    if (!f.exists())
        return true;
    if (QFileInfo(f).size() > kMaxFileBytes) {
        *error = QStringLiteral("The network extension preferences are too large");
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(f.read(kMaxFileBytes), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("The network extension preferences are damaged");
        return false;
    }
    const QJsonArray list = doc.object().value("configurations").toArray();
    for (const QJsonValue &v : list) {
        if (v.isObject())
            out->append(fromJson(v.toObject()));
    }
    return true;
}

} // namespace

bool TransparentProxyConfiguration::isOurs(const QString &identifier) const
{
    return protocolType == QStringLiteral("tunnelProvider") && providerBundleIdentifier == identifier;
}

FileProxyPreferencesStore::FileProxyPreferencesStore(QString path)
    : path_(std::move(path))
{ }

bool FileProxyPreferencesStore::loadAll(QList<TransparentProxyConfiguration> *out, QString *error)
{
    QMutexLocker lock(&fileMutex());
    return readAll(path_, out, error);
}

bool FileProxyPreferencesStore::save(TransparentProxyConfiguration *config, QString *error)
{
    QMutexLocker lock(&fileMutex());
    QList<TransparentProxyConfiguration> all;
    if (!readAll(path_, &all, error))
        return false;
    if (config->id.isEmpty()) {
        config->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        all.append(*config);
    } else {
        auto it = std::find_if(all.begin(), all.end(), [&](const auto &c) { return c.id == config->id; });
        if (it == all.end())
            all.append(*config);
        else
            *it = *config;
    }
    return write(all, error);
}

bool FileProxyPreferencesStore::load(TransparentProxyConfiguration *config, QString *error)
{
    QMutexLocker lock(&fileMutex());
    QList<TransparentProxyConfiguration> all;
    if (!readAll(path_, &all, error))
        return false;
    for (const auto &c : all) {
        if (c.id == config->id) {
            *config = c;
            return true;
        }
    }
    *error = QStringLiteral("The configuration is no longer saved");
    return false;
}

bool FileProxyPreferencesStore::setConnectionStatus(const QString &id, ProxyConnectionStatus status, QString *error)
{
    QMutexLocker lock(&fileMutex());
    QList<TransparentProxyConfiguration> all;
    if (!readAll(path_, &all, error))
        return false;
    for (auto &c : all) {
        if (c.id == id) {
            c.status = status;
            return write(all, error);
        }
    }
    *error = QStringLiteral("The configuration is no longer saved");
    return false;
}

bool FileProxyPreferencesStore::write(const QList<TransparentProxyConfiguration> &all, QString *error)
{
    if (!ensurePrivateDir(QFileInfo(path_).absolutePath(), error))
        return false;
    QJsonArray list;
    for (const auto &c : all)
        list.append(toJson(c));
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = f.errorString();
        return false;
    }
    f.write(QJsonDocument(QJsonObject {{"configurations", list}}).toJson());
    if (!f.commit()) {
        *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace twk::host::setup
