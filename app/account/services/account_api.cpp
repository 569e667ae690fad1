#include "services/account_api.h"

#include "root/provider_container.h"
#include "services/elevation_controller.h"

#include <QJsonDocument>

namespace twk::account {

namespace {

const QByteArray kTokenHeader = QByteArrayLiteral("twktoken");
const QByteArray kElevationHeader = QByteArrayLiteral("TWK-ELEVATION");
const QByteArray kContentType = QByteArrayLiteral("Content-Type");
const QByteArray kJson = QByteArrayLiteral("application/json");

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

AccountApi::AccountApi(root::ProviderContainer &container)
    : QObject(&container)
    , container_(container)
{ }

QUrl AccountApi::url(const QString &path) const
{
    return QUrl(container_.config().apiBaseUrl.toString(QUrl::StripTrailingSlash) + QStringLiteral("/auth") + path);
}

Task<QJsonObject> AccountApi::getUser(const QString &sessionToken, const std::optional<QString> &elevationToken)
{
    QList<QPair<QByteArray, QByteArray>> headers {{kTokenHeader, sessionToken.toUtf8()}, {kContentType, kJson}};
    if (elevationToken)
        headers.append({kElevationHeader, elevationToken->toUtf8()});
    return net::HttpClient(container_.network())
        .send("GET", url(QStringLiteral("/user")), headers, {}, this)
        .andThen(this, [](const net::HttpResponse &r) -> Result<QJsonObject> {
            if (r.status != 200)
                return Error::program(QStringLiteral("Failed to load user data: %1").arg(r.status));
            QJsonParseError parseError;
            const QJsonDocument doc = QJsonDocument::fromJson(r.text().toUtf8(), &parseError);
            if (!doc.isObject())
                return Error::program(QStringLiteral("User data is not a JSON object"));
            return doc.object();
        });
}

Task<ElevationGrant> AccountApi::elevate(const QString &sessionToken, const QString &password)
{
    const QList<QPair<QByteArray, QByteArray>> headers {
        {kTokenHeader, sessionToken.toUtf8()}, {kContentType, QByteArrayLiteral("text/plain")}};
    return net::HttpClient(container_.network())
        .send("POST", url(QStringLiteral("/elevate")), headers, password.toUtf8(), this)
        .andThen(this, [](const net::HttpResponse &r) -> Result<ElevationGrant> {
            if (r.status < 200 || r.status > 299)
                return Error::program(QStringLiteral("Elevation failed"));
            const auto token = r.header(QByteArrayLiteral("twk-elevation"));
            if (!token || token->trimmed().isEmpty())
                return Error::program(QStringLiteral("Elevation failed: no elevation token"));
            const QJsonDocument doc = QJsonDocument::fromJson(r.body);
            const QJsonValue expires = doc.object().value(QStringLiteral("expiresAt"));
            const QDateTime expiresAt = QDateTime::fromString(expires.toString(), Qt::ISODateWithMs);
            if (!expires.isString() || !expiresAt.isValid())
                return Error::program(QStringLiteral("Elevation failed: no valid expiresAt"));
            return ElevationGrant {QString::fromLatin1(token->trimmed()), expiresAt};
        });
}

Task<bool> AccountApi::updateAccount(const QString &sessionToken, const AccountChange &change)
{
    QString path;
    QJsonObject body;
    if (change.nickname) {
        path = QStringLiteral("/user/update/nick");
        body.insert(QStringLiteral("nickName"), *change.nickname);
    } else if (!change.email) {
        path = QStringLiteral("/user/update/password");
        // Absent values go out as null, as the backend's contract has both keys.
        body.insert(QStringLiteral("newPassword"),
            change.newPassword ? QJsonValue(*change.newPassword) : QJsonValue(QJsonValue::Null));
        body.insert(QStringLiteral("currentPassword"),
            change.currentPassword ? QJsonValue(*change.currentPassword) : QJsonValue(QJsonValue::Null));
    } else {
        path = QStringLiteral("/user/update/email");
        body.insert(QStringLiteral("email"), *change.email);
    }
    QList<QPair<QByteArray, QByteArray>> headers {{kContentType, kJson}, {kTokenHeader, sessionToken.toUtf8()}};
    if (const auto elevation = container_.read<ElevationProvider>()->controller()->heldToken())
        headers.append({kElevationHeader, elevation->toUtf8()});
    return net::HttpClient(container_.network())
        .send("PATCH", url(path), headers, compact(body), this)
        .andThen(this, [](const net::HttpResponse &r) { return r.status >= 200 && r.status <= 299; });
}

} // namespace twk::account
