#include "auth/auth_notifier.h"
#include "auth/auth_service.h"
#include "database/app_database.h"
#include "net/http_client.h"

#include "support/fake_http_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTranslator>

using namespace twk;
using namespace twk::auth;
using Response = test::FakeHttpServer::Response;

namespace {

// Marks every text of the auth service's context, so that a text that skips
// translation shows up unmarked.
class MarkingTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "twk::auth::AuthService") != 0)
            return {};
        return QStringLiteral("[fr] ") + QString::fromUtf8(sourceText);
    }
};

class AuthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        makeNotifier(server.baseUrl());
    }
    void TearDown() override
    {
        notifier.reset();
        service.reset();
        db::closeAppDatabases();
    }

    void makeNotifier(const QUrl &base)
    {
        notifier.reset();
        service.reset();
        const QString path = dir.filePath("tarnwick.db");
        service = std::make_unique<AuthService>(
            base, &network, [path](QObject *ctx, auto done) { db::openAppDatabase(path, ctx, std::move(done)); });
        notifier = std::make_unique<AuthNotifier>(service.get(), [this] { ++restarts; });
    }

    db::Rows authRows()
    {
        std::optional<Result<std::shared_ptr<db::AppDatabase>>> opened;
        QObject ctx;
        db::openAppDatabase(dir.filePath("tarnwick.db"), &ctx, [&](auto r) { opened = r; });
        EXPECT_TRUE(test::waitUntil([&] { return opened.has_value(); }));
        std::optional<Result<db::Rows>> rows;
        opened->value()->query("auth", std::nullopt, &ctx, [&](auto r) { rows = r; });
        EXPECT_TRUE(test::waitUntil([&] { return rows.has_value(); }));
        return rows->value();
    }

    void storeLogin(const QString &email, const QString &token)
    {
        std::optional<Result<Done>> saved;
        QObject receiver;
        service->saveLogin(email, token).then(&receiver, [&](Result<Done> r) { saved = r; });
        ASSERT_TRUE(test::waitUntil([&] { return saved.has_value(); }));
        ASSERT_TRUE(saved->ok());
    }

    void login(const QString &email, const QString &password)
    {
        bool done = false;
        QObject receiver;
        notifier->signIn(email, password).then(&receiver, [&](Result<Done>) { done = true; });
        EXPECT_EQ(notifier->status(), AuthStatus::Loading);
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    }

    std::optional<bool> registerAccount(const QString &nickname, bool withNickname = true)
    {
        std::optional<bool> accepted;
        QObject receiver;
        notifier
            ->registerAccount(
                "new@example.com", "pw", "pw", withNickname ? std::optional<QString>(nickname) : std::nullopt)
            .then(&receiver, [&](Result<bool> r) { accepted = r.ok() && r.value(); });
        EXPECT_TRUE(test::waitUntil([&] { return accepted.has_value(); }));
        return accepted;
    }

    bool restore()
    {
        std::optional<bool> restored;
        QObject receiver;
        notifier->restoreStoredLogin().then(&receiver, [&](Result<bool> r) { restored = r.ok() && r.value(); });
        EXPECT_TRUE(test::waitUntil([&] { return restored.has_value(); }));
        return restored.value_or(false);
    }

    QTemporaryDir dir;
    test::FakeHttpServer server;
    QNetworkAccessManager network;
    std::unique_ptr<AuthService> service;
    std::unique_ptr<AuthNotifier> notifier;
    int restarts = 0;
};

} // namespace

TEST_F(AuthTest, LoginStoresTheTokenAndSendsJsonInOrder)
{
    server.setHandler([](const auto &) { return test::FakeHttpServer::json(200, "{}", {{"TwkToken", "tok-1"}}); });
    login("me@example.com", "secret");
    EXPECT_EQ(notifier->status(), AuthStatus::Authenticated);
    EXPECT_EQ(notifier->state().token, QStringLiteral("tok-1"));
    const auto &req = server.requests().first();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/auth/login");
    EXPECT_EQ(req.header("content-type"), "application/json");
    EXPECT_EQ(req.body, R"({"email":"me@example.com","password":"secret"})");
    const auto rows = authRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["email"].toString(), QStringLiteral("me@example.com"));
    EXPECT_EQ(rows[0]["session_token"].toString(), QStringLiteral("tok-1"));
    EXPECT_GT(rows[0]["created_at"].toLongLong(), 0);
}

TEST_F(AuthTest, LoginFailuresTable)
{
    struct Case {
        const char *name;
        Response response;
        QString message;
    } cases[] = {
        {"no token header", test::FakeHttpServer::json(200, "{}"), "Exception: No auth token found"},
        {"401", test::FakeHttpServer::json(401, R"({"message":"nope"})"), "Exception: Login failed: 401"},
        {"html 502", {502, {{"Content-Type", "text/html"}}, "<html>bad gateway</html>", false},
            "Exception: Login failed: 502"},
    };
    for (const Case &c : cases) {
        server.setHandler([&](const auto &) { return c.response; });
        login("me@example.com", "pw");
        EXPECT_EQ(notifier->status(), AuthStatus::Error) << c.name;
        EXPECT_EQ(notifier->errorMessage(), c.message) << c.name;
        EXPECT_FALSE(notifier->state().token) << c.name;
        EXPECT_TRUE(authRows().isEmpty()) << c.name;
    }
}

TEST_F(AuthTest, LoginWithoutAServerIsAnError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    makeNotifier(refused);
    login("me@example.com", "pw");
    EXPECT_EQ(notifier->status(), AuthStatus::Error);
    EXPECT_FALSE(notifier->errorMessage().isEmpty());

    makeNotifier(server.baseUrl());
    server.setHandler([](const auto &) { return Response {200, {}, {}, true}; });
    login("me@example.com", "pw");
    EXPECT_EQ(notifier->status(), AuthStatus::Error);
}

TEST_F(AuthTest, RegistrationTable)
{
    struct Case {
        const char *name;
        Response response;
        bool accepted;
        AuthStatus status;
        QString message;
    } cases[] = {
        {"201 with message", test::FakeHttpServer::json(201, R"({"message":"Check your inbox"})"), true,
            AuthStatus::Initial, ""},
        {"200 empty body", test::FakeHttpServer::json(200, ""), true, AuthStatus::Initial, ""},
        {"409 empty", {409, {}, "", false}, false, AuthStatus::Error, "An account with this email already exists."},
        {"400 errors list", test::FakeHttpServer::json(400, R"({"errors":["Too short","No digit"]})"), false,
            AuthStatus::Error, "Too short\nNo digit"},
        {"400 empty", {400, {}, "", false}, false, AuthStatus::Error,
            "Please check your registration details and try again."},
        {"429", {429, {}, "", false}, false, AuthStatus::Error,
            "Too many registration attempts. Please try again later."},
        {"418", {418, {}, "", false}, false, AuthStatus::Error, "Registration failed. Please try again."},
        {"502 html", {502, {{"Content-Type", "text/html"}}, "<html>gateway</html>", false}, false, AuthStatus::Error,
            "The registration service is unavailable. Please try again later."},
        {"500 plain text", {500, {{"Content-Type", "text/plain"}}, "Database down", false}, false, AuthStatus::Error,
            "Database down"},
    };
    for (const Case &c : cases) {
        server.setHandler([&](const auto &) { return c.response; });
        EXPECT_EQ(registerAccount("Nick"), c.accepted) << c.name;
        EXPECT_EQ(notifier->status(), c.status) << c.name;
        EXPECT_EQ(notifier->errorMessage(), c.message) << c.name;
    }
}

TEST_F(AuthTest, TheServicesTextsGoThroughTheTranslator)
{
    MarkingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    struct Case {
        const char *name;
        Response response;
        bool registration;
        QString message;
    } cases[] = {
        {"login without a token", test::FakeHttpServer::json(200, "{}"), false, "Exception: [fr] No auth token found"},
        {"login refused", test::FakeHttpServer::json(401, "{}"), false, "Exception: [fr] Login failed: 401"},
        {"registration taken", {409, {}, "", false}, true, "[fr] An account with this email already exists."},
        {"registration down", {503, {}, "", false}, true,
            "[fr] The registration service is unavailable. Please try again later."},
        // The backend's own message is its text, not ours.
        {"registration with the backend's message", test::FakeHttpServer::json(400, R"({"message":"Weak"})"), true,
            "Weak"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler([&](const auto &) { return c.response; });
        if (c.registration)
            registerAccount("Nick");
        else
            login("me@example.com", "pw");
        EXPECT_EQ(notifier->errorMessage(), c.message);
    }
    QCoreApplication::removeTranslator(&translator);
}

TEST_F(AuthTest, RegistrationBodyAndUsername)
{
    server.setHandler([](const auto &) { return test::FakeHttpServer::json(200, R"({"message":"ok"})"); });
    registerAccount("  Nick  ");
    registerAccount("   ");
    registerAccount({}, false);
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[0].path, "/auth/signup");
    EXPECT_EQ(server.requests()[0].body,
        R"({"username":"Nick","email":"new@example.com","password":"pw","passwordAgain":"pw",)"
        R"("ageConfirmed":true,"consentTosVersion":"2026-05-07","consentPrivacyVersion":"2026-05-07"})");
    for (int i : {1, 2}) {
        const auto body = QJsonDocument::fromJson(server.requests()[i].body).object();
        EXPECT_EQ(body["username"].toString(), QStringLiteral("new@example.com"));
    }
}

TEST_F(AuthTest, RestoreSessionConfirmedByTheBackend)
{
    storeLogin("me@example.com", "stored-token");
    server.setHandler([](const auto &) { return test::FakeHttpServer::json(200, "{}"); });
    EXPECT_TRUE(restore());
    EXPECT_EQ(notifier->status(), AuthStatus::Authenticated);
    EXPECT_EQ(notifier->state().token, QStringLiteral("stored-token"));
    const auto &req = server.requests().first();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.path, "/auth/user");
    EXPECT_EQ(req.header("twktoken"), "stored-token");
}

TEST_F(AuthTest, RestoreSessionRefusedOrUnreachableForgetsTheLogin)
{
    storeLogin("me@example.com", "old");
    server.setHandler([](const auto &) { return test::FakeHttpServer::json(401, "{}"); });
    EXPECT_FALSE(restore());
    EXPECT_EQ(notifier->status(), AuthStatus::Initial);
    EXPECT_TRUE(authRows().isEmpty());

    storeLogin("me@example.com", "old");
    server.setHandler([](const auto &) { return Response {200, {}, {}, true}; });
    EXPECT_FALSE(restore());
    EXPECT_EQ(notifier->status(), AuthStatus::Initial);
    EXPECT_TRUE(authRows().isEmpty());
}

TEST_F(AuthTest, RestoreSessionWithoutStoredLoginSendsNothing)
{
    EXPECT_FALSE(restore());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AuthTest, LogoutTellsTheBackendClearsAndRestarts)
{
    server.setHandler([](const auto &req) {
        if (req.path == "/auth/login")
            return test::FakeHttpServer::json(200, "{}", {{"twktoken", "tok"}});
        return test::FakeHttpServer::json(500, "{}");
    });
    login("me@example.com", "pw");
    bool done = false;
    notifier->logout([&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(notifier->status(), AuthStatus::Initial);
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(authRows().isEmpty());
    const auto &req = server.requests().last();
    EXPECT_EQ(req.path, "/auth/logout");
    EXPECT_EQ(req.header("twktoken"), "tok");
    EXPECT_EQ(req.header("content-type"), "application/json");
}

TEST_F(AuthTest, LogoutWithoutTokenSendsNothing)
{
    storeLogin("me@example.com", "t");
    bool done = false;
    notifier->logout([&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(authRows().isEmpty());
}

TEST_F(AuthTest, CorruptDatabaseMakesLoginAnErrorAndKeepsTheFile)
{
    {
        QFile f(dir.filePath("tarnwick.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'z'));
    }
    server.setHandler([](const auto &) { return test::FakeHttpServer::json(200, "{}", {{"twktoken", "t"}}); });
    login("me@example.com", "pw");
    EXPECT_EQ(notifier->status(), AuthStatus::Error);
    EXPECT_TRUE(notifier->errorMessage().contains("Local database")) << notifier->errorMessage().toStdString();
    EXPECT_FALSE(restore());
    QFile f(dir.filePath("tarnwick.db"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(4096, 'z'));
}

TEST(AuthStatus, TextForm)
{
    EXPECT_EQ(authStatusText(AuthStatus::Initial), QStringLiteral("AuthStatus.initial"));
    EXPECT_EQ(authStatusText(AuthStatus::Authenticated), QStringLiteral("AuthStatus.authenticated"));
}
