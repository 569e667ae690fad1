#pragma once

#include "async/result.h"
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
    AuthService(const QUrl &apiBaseUrl, QNetworkAccessManager *network, DatabaseOpener openDatabase,
                QObject *parent = nullptr);

    const QUrl &apiBaseUrl() const { return apiBaseUrl_; }
    QString baseUrl() const; // apiBaseUrl + "/auth"

    void requestLogin(const QString &email, const QString &password, Completion<QString> done);
    void saveLogin(const QString &email, const QString &token, Completion<Done> done);
    // The success message, or a Registration error.
    void requestRegistration(const QString &username, const QString &email, const QString &password,
                             const QString &passwordAgain, Completion<QString> done);
    // None without a stored login, or when the backend refused it or could not
    // be asked (the stored login is then cleared).
    void validateStoredLogin(Completion<std::optional<StoredLogin>> done);
    void clearStoredLogin(Completion<Done> done);
    // POST /auth/logout; the reply's status is not examined.
    void remoteLogout(const QString &token, Completion<Done> done);

private:
    void withDatabase(std::function<void(std::shared_ptr<db::AppDatabase>)> use, std::function<void(Error)> fail);
    QUrl url(const QString &path) const;

    QUrl apiBaseUrl_;
    net::HttpClient http_;
    DatabaseOpener openDatabase_;
    std::shared_ptr<db::AppDatabase> database_;
};

} // namespace twk::auth
