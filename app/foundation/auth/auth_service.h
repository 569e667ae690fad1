#pragma once

#include "async/task.h"
#include "database/app_database.h"
#include "net/http_client.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace twk::auth {

struct StoredLogin {
    QString email;
    QString sessionToken;
    bool operator==(const StoredLogin &) const = default;
};

using DatabaseOpener = std::function<void(QObject *context, Completion<std::shared_ptr<db::AppDatabase>>)>;

// The backend's /auth calls and the stored login (table `auth`, at most one row).
// Neither the token nor the password is ever logged.
class AuthService : public QObject {
    Q_OBJECT
public:
    AuthService(
        const QUrl &apiBaseUrl, QNetworkAccessManager *network, DatabaseOpener openDatabase, QObject *parent = nullptr);

    const QUrl &apiBaseUrl() const { return apiBaseUrl_; }
    QString baseUrl() const; // apiBaseUrl + "/auth"

    Task<QString> requestLogin(const QString &email, const QString &password);
    Task<Done> saveLogin(const QString &email, const QString &token);
    // The success message, or a Registration error.
    Task<QString> requestRegistration(
        const QString &username, const QString &email, const QString &password, const QString &passwordAgain);
    // None without a stored login, or when the backend refused it or could not
    // be asked (the stored login is then cleared).
    Task<std::optional<StoredLogin>> validateStoredLogin();
    Task<Done> clearStoredLogin();
    // POST /auth/logout; the reply's status is not examined.
    Task<Done> remoteLogout(const QString &token);

private:
    // Opened at first use and kept.
    Task<std::shared_ptr<db::AppDatabase>> database();
    QUrl url(const QString &path) const;

    QUrl apiBaseUrl_;
    net::HttpClient http_;
    DatabaseOpener openDatabase_;
    std::shared_ptr<db::AppDatabase> database_;
};

} // namespace twk::auth
