#include "devices/device_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace twk::account {

namespace {

Error broken(const QString &what)
{
    return Error::program(QStringLiteral("Device session entry: %1").arg(what));
}

// None for absent or null; false for another type.
bool optionalText(const QJsonObject &o, const QString &key, std::optional<QString> &out)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

} // namespace

QString repairMisdecodedText(const QString &text)
{
    if (text.isEmpty())
        return text;
    bool high = false;
    for (const QChar c : text) {
        if (c.unicode() > 255)
            return text;
        high = high || c.unicode() > 127;
    }
    if (!high)
        return text;
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = strict.decode(text.toLatin1());
    return strict.hasError() ? text : decoded;
}

std::optional<QString> formatDeviceLocation(const DeviceSession &session)
{
    const QString city = session.geoCity.value_or(QString()).trimmed();
    const QString country = session.geoCountry.value_or(QString()).trimmed();
    if (!city.isEmpty() && !country.isEmpty())
        return city + QStringLiteral(", ") + country;
    if (!country.isEmpty())
        return country;
    return std::nullopt;
}

Result<DeviceSession> DeviceSession::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return broken(QStringLiteral("not an object"));
    const QJsonObject o = value.toObject();
    DeviceSession s;
    for (const char *key : {"sessionId", "ip", "userId"}) {
        if (!o.value(QLatin1String(key)).isString())
            return broken(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    }
    s.sessionId = o.value(QStringLiteral("sessionId")).toString();
    s.ip = o.value(QStringLiteral("ip")).toString();
    const QJsonValue agent = o.value(QStringLiteral("userAgent"));
    if (!agent.isUndefined() && !agent.isNull() && !agent.isString())
        return broken(QStringLiteral("\"userAgent\" is neither a text nor null"));
    const QJsonValue created = o.value(QStringLiteral("createdAt"));
    const double ms = created.toDouble();
    if (!created.isDouble() || ms != static_cast<double>(static_cast<qint64>(ms)))
        return broken(QStringLiteral("\"createdAt\" is not a whole number"));
    s.createdAt = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms)).toLocalTime();
    std::optional<QString> country, city;
    if (!optionalText(o, QStringLiteral("geoCountryCode"), s.geoCountryCode) ||
        !optionalText(o, QStringLiteral("geoCountry"), country) || !optionalText(o, QStringLiteral("geoCity"), city))
        return broken(QStringLiteral("a geo field is not a text"));
    if (country)
        s.geoCountry = repairMisdecodedText(*country);
    if (city)
        s.geoCity = repairMisdecodedText(*city);
    return s;
}

Result<QList<DeviceSession>> DeviceSession::listFromBody(const QByteArray &body)
{
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(body);
    if (strict.hasError())
        return Error::program(QStringLiteral("The device list is not valid UTF-8"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (!doc.isObject())
        return Error::program(QStringLiteral("The device list is not a JSON object"));
    const QJsonValue sessions = doc.object().value(QStringLiteral("activeSessions"));
    if (!sessions.isArray())
        return Error::program(QStringLiteral("\"activeSessions\" is not a list"));
    QList<DeviceSession> out;
    for (const QJsonValue &entry : sessions.toArray()) {
        Result<DeviceSession> session = fromJson(entry);
        if (!session.ok())
            return session.error();
        out.append(std::move(session.value()));
    }
    return out;
}

} // namespace twk::account
