#include "services/account_api.h"
#include "services/elevation_controller.h"
#include "services/profile_api.h"
#include "services/user_profile.h"

#include "support/fake_http_server.h"
#include "support/signed_in_container.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace twk;
using namespace twk::account;
using test::FakeHttpServer;

namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(UserProfile, ReadsEveryKeyAndFailsOnAWrongType)
{
    const auto full = UserProfile::fromJson(object(R"({"userName":"Ann","email":"a@x","verified":true,
        "pendingEmail":"b@x","pendingEmailExpiryUtc":1800000000,"pendingPwChange":true,"pendingPwExpiryUtc":0})"));
    ASSERT_TRUE(full.ok()) << full.error().textForm().toStdString();
    EXPECT_EQ(full.value().userName, "Ann");
    EXPECT_TRUE(full.value().verified);
    EXPECT_EQ(full.value().pendingEmail, QStringLiteral("b@x"));
    // Seconds, not milliseconds, in UTC.
    EXPECT_EQ(full.value().pendingEmailExpiryUtc, QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC));
    EXPECT_EQ(full.value().pendingPwExpiryUtc, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    EXPECT_EQ(full.value().pendingPwChange, true);

    const auto empty = UserProfile::fromJson(object(R"({"pendingEmailExpiryUtc":null})"));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value(), UserProfile {});

    for (const char *broken :
        {R"({"userName":1})", R"({"email":false})", R"({"verified":"yes"})", R"({"pendingEmail":[]})",
            R"({"pendingEmailExpiryUtc":"1800000000"})", R"({"pendingPwExpiryUtc":1.5})", R"({"pendingPwChange":1})"}) {
        EXPECT_FALSE(UserProfile::fromJson(object(broken)).ok()) << broken;
    }
}

class AccountApiTest : public ::testing::Test {
protected:
    FakeHttpServer server;
    bool started = server.start();
    test::SignedInContainer container {server};
    AccountApi *api = container->read<AccountApi>();
};

TEST_F(AccountApiTest, GetUserSendsItsHeadersAndNamesTheRefusedStatus)
{
    ASSERT_TRUE(started && container.signedIn());
    container.setHandler([](const auto &) { return FakeHttpServer::json(401, R"({"message":"no"})"); });
    const auto refused = test::outcome(api->getUser("tok", std::nullopt));
    ASSERT_TRUE(refused && !refused->ok());
    EXPECT_EQ(refused->error().textForm(), QStringLiteral("Exception: Failed to load user data: 401"));
    const auto sent = container.requests().last();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, "/auth/user");
    EXPECT_EQ(sent.header("twktoken"), "tok");
    EXPECT_TRUE(sent.header("TWK-ELEVATION").isEmpty());

    container.setHandler([](const auto &) {
        FakeHttpServer::Response r;
        r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
        r.body = QStringLiteral(R"({"userName":"Zoë"})").toUtf8();
        return r;
    });
    const auto read = test::outcome(api->getUser("tok", QStringLiteral("elev")));
    ASSERT_TRUE(read && read->ok());
    EXPECT_EQ(read->value().value("userName").toString(), QStringLiteral("Zoë"));
    EXPECT_EQ(container.requests().last().header("TWK-ELEVATION"), "elev");
}

TEST_F(AccountApiTest, ElevationNeedsTheHeaderAndAnExpiry)
{
    ASSERT_TRUE(started && container.signedIn());
    struct Case {
        int status;
        QList<QPair<QByteArray, QByteArray>> headers;
        const char *body;
        bool ok;
    } cases[] = {
        {200, {{"twk-elevation", "e1"}}, R"({"expiresAt":"2027-01-15T08:05:00.000Z"})", true},
        {200, {{"TWK-Elevation", "e1"}}, R"({"expiresAt":"2027-01-15T08:05:00Z"})", true},
        {200, {}, R"({"expiresAt":"2027-01-15T08:05:00.000Z"})", false}, // no header
        {200, {{"twk-elevation", "e1"}}, R"({})", false},
        {200, {{"twk-elevation", "e1"}}, R"({"expiresAt":"soon"})", false},
        {401, {{"twk-elevation", "e1"}}, R"({"expiresAt":"2027-01-15T08:05:00.000Z"})", false},
    };
    for (const Case &c : cases) {
        container.setHandler([&](const auto &) { return FakeHttpServer::json(c.status, c.body, c.headers); });
        const auto r = test::outcome(api->elevate("tok", "pass word"));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ok(), c.ok) << c.body;
        if (r->ok()) {
            EXPECT_EQ(r->value().token, "e1");
            EXPECT_EQ(r->value().expiresAt, QDateTime(QDate(2027, 1, 15), QTime(8, 5), Qt::UTC));
        }
    }
    const auto sent = container.requests().last();
    EXPECT_EQ(sent.path, "/auth/elevate");
    EXPECT_EQ(sent.header("Content-Type"), "text/plain");
    EXPECT_EQ(sent.body, "pass word");
}

TEST_F(AccountApiTest, UpdateAccountSendsOneChangeChosenInOrder)
{
    ASSERT_TRUE(started && container.signedIn());
    container.setHandler(
        [](const auto &r) { return FakeHttpServer::json(r.path.endsWith("/email") ? 409 : 200, "{}"); });
    struct Case {
        AccountChange change;
        const char *path;
        const char *body;
        bool accepted;
    } cases[] = {
        {{QStringLiteral("Ann"), QStringLiteral("a@x"), std::nullopt, std::nullopt}, "/auth/user/update/nick",
            R"({"nickName":"Ann"})", true},
        {{std::nullopt, std::nullopt, QStringLiteral("N3w!pass"), QStringLiteral("N3w!pass")},
            "/auth/user/update/password", R"({"currentPassword":"N3w!pass","newPassword":"N3w!pass"})", true},
        {{}, "/auth/user/update/password", R"({"currentPassword":null,"newPassword":null})", true},
        {{std::nullopt, QStringLiteral("b@x"), std::nullopt, std::nullopt}, "/auth/user/update/email",
            R"({"email":"b@x"})", false},
    };
    for (const Case &c : cases) {
        const auto r = test::outcome(api->updateAccount("tok", c.change));
        ASSERT_TRUE(r && r->ok()) << c.path;
        EXPECT_EQ(r->value(), c.accepted) << c.path;
        const auto sent = container.requests().last();
        EXPECT_EQ(sent.method, "PATCH");
        EXPECT_EQ(sent.path, c.path);
        EXPECT_EQ(QJsonDocument::fromJson(sent.body), QJsonDocument::fromJson(c.body)) << sent.body.toStdString();
        EXPECT_EQ(sent.header("twktoken"), "tok");
        // Not elevated: no elevation header at all.
        EXPECT_TRUE(sent.header("TWK-ELEVATION").isEmpty());
    }
}

TEST_F(AccountApiTest, ChangesAndTheProfileCarryTheHeldElevation)
{
    ASSERT_TRUE(started && container.signedIn());
    container.setHandler([](const auto &r) {
        if (r.path == "/auth/elevate")
            return FakeHttpServer::json(200, R"({"expiresAt":"2999-01-01T00:00:00Z"})", {{"twk-elevation", "e1"}});
        return FakeHttpServer::json(200, R"({"userName":"Ann","email":"a@x"})");
    });
    ElevationController *elevation = container->read<ElevationProvider>()->controller();
    const auto up = test::outcome(elevation->elevateWithPassword("pw"));
    ASSERT_TRUE(up && up->ok() && up->value());
    ASSERT_TRUE(test::outcome(api->updateAccount("tok", {.nickname = QStringLiteral("Ann")})));
    EXPECT_EQ(container.requests().last().header("TWK-ELEVATION"), "e1");
    const auto profile = test::outcome(container->read<ProfileApi>()->fetchProfile());
    ASSERT_TRUE(profile && profile->ok());
    EXPECT_EQ(profile->value().userName, "Ann");
    EXPECT_EQ(container.requests().last().header("TWK-ELEVATION"), "e1");
    EXPECT_EQ(container.requests().last().header("twktoken"), "session-token");
}
