#pragma once

#include "async/task.h"
#include "net/http_client.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace twk::root {
class ProviderContainer;
}

namespace twk::account {

struct ElevationGrant {
    QString token;
    QDateTime expiresAt;
};

// One account change; the first one given is sent (see updateAccount).
struct AccountChange {
    std::optional<QString> nickname = std::nullopt;
    std::optional<QString> email = std::nullopt;
    std::optional<QString> newPassword = std::nullopt;
    std::optional<QString> currentPassword = std::nullopt;
};

// The backend's account calls under apiBaseUrl + "/auth". One per provider
// container (`accountApiProvider`). No time-outs, no retries; neither tokens
// nor passwords are ever logged.
class AccountApi : public QObject {
    Q_OBJECT
public:
    explicit AccountApi(root::ProviderContainer &container);

    // GET /auth/user: the body as a JSON object; another status fails with
    // "Failed to load user data: <status>".
    Task<QJsonObject> getUser(const QString &sessionToken, const std::optional<QString> &elevationToken);
    // POST /auth/elevate with the password as plain text; the token of the
    // "twk-elevation" reply header and the body's "expiresAt".
    Task<ElevationGrant> elevate(const QString &sessionToken, const QString &password);
    // One PATCH: the nickname when given, else the password when no e-mail is
    // given, else the e-mail. "TWK-ELEVATION" is the elevation held at the
    // moment of the call. True for a 2xx status.
    Task<bool> updateAccount(const QString &sessionToken, const AccountChange &change);

private:
    QUrl url(const QString &path) const;

    root::ProviderContainer &container_;
};

} // namespace twk::account
