#include "auth/auth_service.h"

#include "auth/api_error_message.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAuthService, "twk.auth.service")

namespace twk::auth {

namespace {

const QByteArray kTokenHeader = QByteArrayLiteral("twktoken");
const QByteArray kContentType = QByteArrayLiteral("Content-Type");
const QByteArray kJson = QByteArrayLiteral("application/json");

// JSON text with the keys in the order given.
QByteArray jsonObject(std::initializer_list<std::pair<const char *, QJsonValue>> fields)
{
    QByteArray out("{");
    bool first = true;
    for (const auto &[key, value] : fields) {
        if (!first)
            out += ',';
        first = false;
        out += QJsonDocument(QJsonArray{QString::fromUtf8(key)}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        out += ':';
        out += QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
    out += '}';
    return out;
}

QString registrationFallback(int status)
{
    if (status == 400)
        return QStringLiteral("Please check your registration details and try again.");
    if (status == 409)
        return QStringLiteral("An account with this email already exists.");
    if (status == 429)
        return QStringLiteral("Too many registration attempts. Please try again later.");
    if (status < 500)
        return QStringLiteral("Registration failed. Please try again.");
    return QStringLiteral("The registration service is unavailable. Please try again later.");
}

} // namespace

AuthService::AuthService(const QUrl &apiBaseUrl, QNetworkAccessManager *network, DatabaseOpener openDatabase,
                         QObject *parent)
    : QObject(parent), apiBaseUrl_(apiBaseUrl), http_(network), openDatabase_(std::move(openDatabase))
{
}

QString AuthService::baseUrl() const
{
    return apiBaseUrl_.toString(QUrl::StripTrailingSlash) + QStringLiteral("/auth");
}

QUrl AuthService::url(const QString &path) const
{
    return QUrl(baseUrl() + path);
}

void AuthService::withDatabase(std::function<void(std::shared_ptr<db::AppDatabase>)> use,
                               std::function<void(Error)> fail)
{
    if (database_) {
        use(database_);
        return;
    }
    if (!openDatabase_) {
        fail(Error::program(QStringLiteral("No local database")));
        return;
    }
    openDatabase_(this, [this, use = std::move(use), fail = std::move(fail)](auto r) {
        if (!r.ok()) {
            fail(r.error());
            return;
        }
        database_ = r.value();
        use(database_);
    });
}

void AuthService::requestLogin(const QString &email, const QString &password, Completion<QString> done)
{
    qCDebug(lcAuthService) << "login request to" << url(QStringLiteral("/login")).toString();
    const QByteArray body = jsonObject({{"email", email}, {"password", password}});
    http_.send("POST", url(QStringLiteral("/login")), {{kContentType, kJson}}, body, this,
               [this, email, done](Result<net::HttpResponse> r) {
                   if (!r.ok()) {
                       done(r.error());
                       return;
                   }
                   const auto &response = r.value();
                   if (response.status != 200) {
                       done(Error::program(QStringLiteral("Login failed: %1").arg(response.status)));
                       return;
                   }
                   const auto header = response.header(kTokenHeader);
                   // An empty header carries no session either.
                   if (!header || header->trimmed().isEmpty()) {
                       done(Error::program(QStringLiteral("No auth token found")));
                       return;
                   }
                   const QString token = QString::fromLatin1(header->trimmed());
                   saveLogin(email, token, [done, token](Result<Done> saved) {
                       if (!saved.ok())
                           done(saved.error());
                       else
                           done(token);
                   });
               });
}

void AuthService::saveLogin(const QString &email, const QString &token, Completion<Done> done)
{
    withDatabase(
        [this, email, token, done](std::shared_ptr<db::AppDatabase> db) {
            db->deleteRows(QStringLiteral("auth"), {}, {}, this, [this, db, email, token, done](Result<int> cleared) {
                if (!cleared.ok()) {
                    done(cleared.error());
                    return;
                }
                const db::Row row{{QStringLiteral("email"), email},
                                  {QStringLiteral("session_token"), token},
                                  {QStringLiteral("created_at"), QDateTime::currentMSecsSinceEpoch()}};
                db->insert(QStringLiteral("auth"), row, db::ConflictRule::Abort, this, [email, done](Result<qint64> ins) {
                    if (!ins.ok()) {
                        done(ins.error());
                        return;
                    }
                    qCInfo(lcAuthService).noquote() << "Saved login for " + email;
                    done(Done{});
                });
            });
        },
        [done](Error e) { done(e); });
}

void AuthService::requestRegistration(const QString &username, const QString &email, const QString &password,
                                      const QString &passwordAgain, Completion<QString> done)
{
    qCDebug(lcAuthService) << "registration request to" << url(QStringLiteral("/signup")).toString();
    const QByteArray body = jsonObject({{"username", username},
                                        {"email", email},
                                        {"password", password},
                                        {"passwordAgain", passwordAgain},
                                        {"ageConfirmed", true},
                                        {"consentTosVersion", QStringLiteral("2026-05-07")},
                                        {"consentPrivacyVersion", QStringLiteral("2026-05-07")}});
    http_.send("POST", url(QStringLiteral("/signup")), {{kContentType, kJson}}, body, this,
               [email, done](Result<net::HttpResponse> r) {
                   if (!r.ok()) {
                       done(r.error());
                       return;
                   }
                   const auto &response = r.value();
                   const auto message = errorMessageFromBody(response.text());
                   if (response.status >= 200 && response.status <= 299) {
                       done(message.value_or(email + QStringLiteral(" Registered")));
                       return;
                   }
                   done(Error::registration(message.value_or(registrationFallback(response.status))));
               });
}

void AuthService::validateStoredLogin(Completion<std::optional<StoredLogin>> done)
{
    withDatabase(
        [this, done](std::shared_ptr<db::AppDatabase> db) {
            db->query(QStringLiteral("auth"), 1, this, [this, done](Result<db::Rows> rows) {
                if (!rows.ok()) {
                    done(rows.error());
                    return;
                }
                if (rows.value().isEmpty()) {
                    done(std::optional<StoredLogin>());
                    return;
                }
                const auto &row = rows.value().first();
                StoredLogin login{row.value(QStringLiteral("email")).toString(),
                                  row.value(QStringLiteral("session_token")).toString()};
                http_.send("GET", url(QStringLiteral("/user")), {{kTokenHeader, login.sessionToken.toUtf8()}}, {},
                           this, [this, login, done](Result<net::HttpResponse> r) {
                               if (r.ok() && r.value().status == 200) {
                                   done(std::optional<StoredLogin>(login));
                                   return;
                               }
                               if (r.ok())
                                   qCWarning(lcAuthService).noquote()
                                       << QStringLiteral("Stored token is invalid (status: %1), clearing...")
                                              .arg(r.value().status);
                               else
                                   qCCritical(lcAuthService).noquote()
                                       << "Stored login check failed: " + r.error().textForm();
                               // Also without network: the stored login is forgotten.
                               clearStoredLogin([done](Result<Done>) { done(std::optional<StoredLogin>()); });
                           });
            });
        },
        [done](Error e) { done(e); });
}

void AuthService::clearStoredLogin(Completion<Done> done)
{
    withDatabase(
        [this, done](std::shared_ptr<db::AppDatabase> db) {
            db->deleteRows(QStringLiteral("auth"), {}, {}, this, [done](Result<int> r) {
                if (r.ok())
                    done(Done{});
                else
                    done(r.error());
            });
        },
        [done](Error e) { done(e); });
}

void AuthService::remoteLogout(const QString &token, Completion<Done> done)
{
    http_.send("POST", QUrl(apiBaseUrl_.toString(QUrl::StripTrailingSlash) + QStringLiteral("/auth/logout")),
               {{kTokenHeader, token.toUtf8()}, {kContentType, kJson}}, {}, this,
               [done](Result<net::HttpResponse> r) {
                   if (r.ok())
                       done(Done{});
                   else
                       done(r.error());
               });
}

} // namespace twk::auth
