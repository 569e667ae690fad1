#pragma once

#include "async/result.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace twk::account {

// The signed-in user as GET /auth/user describes it.
struct UserProfile {
    QString userName;
    QString email;
    bool verified = false;
    std::optional<QString> pendingEmail;
    std::optional<QDateTime> pendingEmailExpiryUtc;
    std::optional<bool> pendingPwChange;
    std::optional<QDateTime> pendingPwExpiryUtc;

    // Absent (or null) keys take their defaults; a key of another JSON type
    // fails. The expiries are whole seconds since the epoch.
    static Result<UserProfile> fromJson(const QJsonObject &object);
    bool operator==(const UserProfile &) const = default;
};

} // namespace twk::account
