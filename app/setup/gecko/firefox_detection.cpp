#include "firefox_detection.h"

#include "channels/extensions_channel.h"
#include "twk/common/log_text.h"

#include <QPointer>
#include <QSet>

Q_LOGGING_CATEGORY(lcGecko, "twk.setup.gecko")

namespace twk::setup {

namespace {

QString forLog(const QString &text)
{
    return QString::fromStdString(common::escapeForLog(text.toStdString()));
}

// A text field of an entry: absent or null gives none; any other type makes
// the whole reply malformed.
bool readText(const QVariantMap &entry, const QString &key, std::optional<QString> &out, QString &problem)
{
    const QVariant v = entry.value(key);
    if (!v.isValid() || v.isNull()) {
        out.reset();
        return true;
    }
    if (v.typeId() != QMetaType::QString) {
        problem = QStringLiteral("\"%1\" is a %2, not a text").arg(key, QLatin1String(v.typeName()));
        return false;
    }
    out = v.toString();
    return true;
}

std::optional<FirefoxInstallation> readEntry(const QVariant &value, QString &problem)
{
    if (value.typeId() != QMetaType::QVariantMap) {
        problem = QStringLiteral("an entry is a %1, not a map").arg(QLatin1String(value.typeName()));
        return std::nullopt;
    }
    const QVariantMap entry = value.toMap();
    std::optional<QString> id, name, path, version, variant;
    if (!readText(entry, QStringLiteral("id"), id, problem) ||
        !readText(entry, QStringLiteral("name"), name, problem) ||
        !readText(entry, QStringLiteral("path"), path, problem) ||
        !readText(entry, QStringLiteral("version"), version, problem) ||
        !readText(entry, QStringLiteral("variant"), variant, problem))
        return std::nullopt;
    FirefoxInstallation out;
    out.id = id.value_or(QString());
    out.name = name.value_or(QString());
    out.path = path;
    out.version = version;
    out.variant = variant ? firefoxVariantFromWord(*variant) : FirefoxVariant::unknown;
    return out;
}

} // namespace

FirefoxInstallations readFirefoxInstallations(const channels::ChannelResult &reply)
{
    if (reply.isNotImplemented())
        return {};
    if (reply.isError()) {
        qCDebug(lcGecko).noquote() << QStringLiteral("detectFirefox failed: ") + forLog(reply.error().message);
        return {};
    }
    const QVariant &value = reply.value();
    if (value.isNull())
        return {};
    QString problem;
    if (value.typeId() != QMetaType::QVariantList) {
        problem = QStringLiteral("the reply is a %1, not a list").arg(QLatin1String(value.typeName()));
    }
    FirefoxInstallations found;
    QSet<QString> seen;
    const QVariantList entries = problem.isEmpty() ? value.toList() : QVariantList();
    for (const QVariant &entry : entries) {
        const std::optional<FirefoxInstallation> read = readEntry(entry, problem);
        if (!read)
            break;
        if (read->id.isEmpty())
            continue;
        const QString key = read->id + QLatin1Char('|') + read->path.value_or(QString());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        found << *read;
    }
    if (!problem.isEmpty()) {
        qCDebug(lcGecko).noquote() << QStringLiteral("detectFirefox unexpected error: ") + forLog(problem);
        return {};
    }
    return found;
}

Task<FirefoxInstallations> detectFirefoxInstallations(channels::ChannelMessenger *messenger, QObject *context)
{
    Promise<FirefoxInstallations> detected;
    channels::ExtensionsChannel(messenger).invoke(QStringLiteral("detectFirefox"), context,
        [detected](const channels::ChannelResult &reply) { detected.resolve(readFirefoxInstallations(reply)); });
    return detected.task();
}

FirefoxDetector hostFirefoxDetector(channels::ChannelMessenger *messenger)
{
    QPointer<channels::ChannelMessenger> host(messenger);
    return [host](QObject *context) { return detectFirefoxInstallations(host.data(), context); };
}

} // namespace twk::setup
