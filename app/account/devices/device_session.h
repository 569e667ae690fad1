#pragma once

#include "async/result.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace twk::account {

// One signed-in device (login session) of the account.
struct DeviceSession {
    QString sessionId;
    QString ip;
    QDateTime createdAt; // local time
    std::optional<QString> geoCountryCode;
    std::optional<QString> geoCountry;
    std::optional<QString> geoCity;

    // An entry that breaks a rule fails: "userId" must be a text and
    // "userAgent" a text or null, though neither is kept.
    static Result<DeviceSession> fromJson(const QJsonValue &value);
    // The body of GET /auth/user/sessions: {"activeSessions": [entry, ...]}.
    static Result<QList<DeviceSession>> listFromBody(const QByteArray &body);
    bool operator==(const DeviceSession &) const = default;
};

// A text whose UTF-8 bytes were read one byte per character, decoded again;
// anything else is returned as given.
QString repairMisdecodedText(const QString &text);
// "City, Country", the country alone, or none (a city alone gives none).
std::optional<QString> formatDeviceLocation(const DeviceSession &session);

} // namespace twk::account
