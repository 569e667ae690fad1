#include "auth/auth_service.h"

#include "auth/api_error_message.h"

#include "twk/common/account_contract.h"

#include <QCoreApplication>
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
        out += QJsonDocument(QJsonArray {QString::fromUtf8(key)}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        out += ':';
        out += QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
    out += '}';
    return out;
}

QString registrationFallback(int status)
{
    // The class's own context, so that these sit beside its tr() texts.
    if (status == 400)
        return QCoreApplication::translate(
            "twk::auth::AuthService", "Please check your registration details and try again.");
    if (status == 409)
        return QCoreApplication::translate("twk::auth::AuthService", "An account with this email already exists.");
    if (status == 429)
        return QCoreApplication::translate(
            "twk::auth::AuthService", "Too many registration attempts. Please try again later.");
    if (status < 500)
        return QCoreApplication::translate("twk::auth::AuthService", "Registration failed. Please try again.");
    return QCoreApplication::translate(
        "twk::auth::AuthService", "The registration service is unavailable. Please try again later.");
}

} // namespace

AuthService::AuthService(
    const QUrl &apiBaseUrl, QNetworkAccessManager *network, DatabaseOpener openDatabase, QObject *parent)
    : QObject(parent)
    , apiBaseUrl_(apiBaseUrl)
    , http_(network)
    , openDatabase_(std::move(openDatabase))
{ }

QString AuthService::baseUrl() const
{
    return apiBaseUrl_.toString(QUrl::StripTrailingSlash) + QStringLiteral("/auth");
}

QUrl AuthService::url(const QString &path) const
{
    return QUrl(baseUrl() + path);
}

Task<std::shared_ptr<db::AppDatabase>> AuthService::database()
{
    using Database = std::shared_ptr<db::AppDatabase>;
    if (database_)
        return Task<Database>::ready(database_);
    if (!openDatabase_)
        return Task<Database>::failed(Error::program(tr("No local database")));
    Promise<Database> opened;
    openDatabase_(this, opened.completion());
    return opened.task().andThen(this, [this](Database db) {
        database_ = db;
        return db;
    });
}

Task<QString> AuthService::requestLogin(const QString &email, const QString &password)
{
    qCDebug(lcAuthService) << "login request to" << url(QStringLiteral("/login")).toString();
    const QByteArray body = jsonObject({{"email", email}, {"password", password}});
    auto sent = http_.send("POST", url(QStringLiteral("/login")), {{kContentType, kJson}}, body, this);
    return sent.andThen(this, [this, email](const net::HttpResponse &response) -> Task<QString> {
        if (response.status != 200)
            return Task<QString>::failed(Error::program(tr("Login failed: %1").arg(response.status)));
        const auto header = response.header(kTokenHeader);
        // An empty header carries no session either.
        if (!header || header->trimmed().isEmpty())
            return Task<QString>::failed(Error::program(tr("No auth token found")));
        const QString token = QString::fromLatin1(header->trimmed());
        auto saved = saveLogin(email, token);
        return saved.andThen(this, [token](Done) { return token; });
    });
}

Task<Done> AuthService::saveLogin(const QString &email, const QString &token)
{
    auto opened = database();
    auto cleared = opened.andThen(this, [this](std::shared_ptr<db::AppDatabase> db) {
        Promise<int> deleted;
        db->deleteRows(QStringLiteral("auth"), {}, {}, this, deleted.completion());
        return deleted.task();
    });
    auto inserted = cleared.andThen(this, [this, email, token](int) {
        const db::Row row {{QStringLiteral("email"), email}, {QStringLiteral("session_token"), token},
            {QStringLiteral("created_at"), QDateTime::currentMSecsSinceEpoch()}};
        Promise<qint64> added;
        database_->insert(QStringLiteral("auth"), row, db::ConflictRule::Abort, this, added.completion());
        return added.task();
    });
    return inserted.andThen(this, [email](qint64) { qCInfo(lcAuthService).noquote() << "Saved login for " + email; });
}

Task<QString> AuthService::requestRegistration(
    const QString &username, const QString &email, const QString &password, const QString &passwordAgain)
{
    qCDebug(lcAuthService) << "registration request to" << url(QStringLiteral("/signup")).toString();
    const QString consentVersion =
        QString::fromLatin1(twk::common::kConsentVersion.data(), qsizetype(twk::common::kConsentVersion.size()));
    const QByteArray body =
        jsonObject({{"username", username}, {"email", email}, {"password", password}, {"passwordAgain", passwordAgain},
            {"ageConfirmed", true}, {"consentTosVersion", consentVersion}, {"consentPrivacyVersion", consentVersion}});
    auto sent = http_.send("POST", url(QStringLiteral("/signup")), {{kContentType, kJson}}, body, this);
    return sent.andThen(this, [email](const net::HttpResponse &response) -> Result<QString> {
        const auto message = errorMessageFromBody(response.text());
        if (response.status >= 200 && response.status <= 299)
            return message.value_or(tr("%1 Registered").arg(email));
        return Error::registration(message.value_or(registrationFallback(response.status)));
    });
}

Task<std::optional<StoredLogin>> AuthService::validateStoredLogin()
{
    using MaybeLogin = std::optional<StoredLogin>;
    auto opened = database();
    auto rows = opened.andThen(this, [this](std::shared_ptr<db::AppDatabase> db) {
        Promise<db::Rows> found;
        db->query(QStringLiteral("auth"), 1, this, found.completion());
        return found.task();
    });
    return rows.andThen(this, [this](const db::Rows &found) -> Task<MaybeLogin> {
        if (found.isEmpty())
            return Task<MaybeLogin>::ready(MaybeLogin());
        const auto &row = found.first();
        const StoredLogin login {
            row.value(QStringLiteral("email")).toString(), row.value(QStringLiteral("session_token")).toString()};
        auto checked =
            http_.send("GET", url(QStringLiteral("/user")), {{kTokenHeader, login.sessionToken.toUtf8()}}, {}, this);
        return checked.then(this, [this, login](Result<net::HttpResponse> r) -> Task<MaybeLogin> {
            if (r.ok() && r.value().status == 200)
                return Task<MaybeLogin>::ready(MaybeLogin(login));
            if (r.ok())
                qCWarning(lcAuthService).noquote()
                    << QStringLiteral("Stored token is invalid (status: %1), clearing...").arg(r.value().status);
            else
                qCCritical(lcAuthService).noquote() << "Stored login check failed: " + r.error().textForm();
            // Also without network: the stored login is forgotten.
            auto cleared = clearStoredLogin();
            return cleared.then(this, [](Result<Done>) { return MaybeLogin(); });
        });
    });
}

Task<Done> AuthService::clearStoredLogin()
{
    auto opened = database();
    auto deleted = opened.andThen(this, [this](std::shared_ptr<db::AppDatabase> db) {
        Promise<int> done;
        db->deleteRows(QStringLiteral("auth"), {}, {}, this, done.completion());
        return done.task();
    });
    return deleted.andThen(this, [](int) {});
}

Task<Done> AuthService::remoteLogout(const QString &token)
{
    auto sent =
        http_.send("POST", QUrl(apiBaseUrl_.toString(QUrl::StripTrailingSlash) + QStringLiteral("/auth/logout")),
            {{kTokenHeader, token.toUtf8()}, {kContentType, kJson}}, {}, this);
    return sent.andThen(this, [](const net::HttpResponse &) {});
}

} // namespace twk::auth
