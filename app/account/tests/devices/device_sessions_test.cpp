#include "devices/device_session.h"
#include "devices/device_sessions_list_controller.h"
#include "devices/device_sessions_notifier.h"
#include "services/elevation_controller.h"

#include "support/fake_http_server.h"
#include "support/signed_in_container.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace twk;
using namespace twk::account;
using test::FakeHttpServer;

namespace {

// `text`'s UTF-8 bytes, one character per byte.
QString misdecoded(const QString &text)
{
    return QString::fromLatin1(text.toUtf8());
}

QByteArray entry(const char *extra = "")
{
    return QByteArray(R"({"sessionId":"s1","userId":"7","ip":"10.0.0.1","userAgent":null,"createdAt":0)") + extra + "}";
}

} // namespace

TEST(DeviceSession, RepairsTextThatArrivedOneBytePerCharacter)
{
    const QString zurich = QStringLiteral("Zürich");
    const std::pair<QString, QString> cases[] = {
        {misdecoded(zurich), zurich},
        {misdecoded(QStringLiteral("Kraków")), QStringLiteral("Kraków")},
        {zurich, zurich}, // ü is below 256 but alone it is no UTF-8: kept
        {QStringLiteral("Zürich 東京"), QStringLiteral("Zürich 東京")}, // a character above 255: kept
        {QStringLiteral("\u00ff\u00fe"), QStringLiteral("\u00ff\u00fe")}, // invalid UTF-8: kept
        {QStringLiteral("Paris"), QStringLiteral("Paris")},
        {QString(), QString()},
    };
    for (const auto &[given, expected] : cases)
        EXPECT_EQ(repairMisdecodedText(given), expected) << given.toStdString();
}

TEST(DeviceSession, LocationNeedsACountry)
{
    struct Case {
        std::optional<QString> city, country;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral(" Bern "), QStringLiteral(" Switzerland "), QStringLiteral("Bern, Switzerland")},
        {std::nullopt, QStringLiteral("Switzerland"), QStringLiteral("Switzerland")},
        {QStringLiteral("  "), QStringLiteral("Switzerland"), QStringLiteral("Switzerland")},
        {QStringLiteral("Bern"), std::nullopt, std::nullopt},
        {QStringLiteral("Bern"), QStringLiteral(" "), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        DeviceSession s;
        s.geoCity = c.city;
        s.geoCountry = c.country;
        EXPECT_EQ(formatDeviceLocation(s), c.expected);
    }
}

TEST(DeviceSession, EntriesFollowTheRulesOrFailTheWholeList)
{
    const auto ok = DeviceSession::listFromBody("{\"activeSessions\":[" + entry() + "," +
        entry(",\"geoCountryCode\":\"CH\",\"geoCountry\":\"Switzerland\",\"geoCity\":\"Z\u00c3\u00bcrich\"") + "]}");
    ASSERT_TRUE(ok.ok()) << ok.error().textForm().toStdString();
    ASSERT_EQ(ok.value().size(), 2);
    EXPECT_EQ(ok.value()[0].createdAt.toUTC(), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(ok.value()[0].createdAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(ok.value()[1].geoCity, QStringLiteral("Zürich"));
    EXPECT_EQ(ok.value()[1].geoCountryCode, QStringLiteral("CH"));

    const QByteArray broken[] = {
        R"({"activeSessions":[{"userId":"7","ip":"x","createdAt":0}]})", // no sessionId
        R"({"activeSessions":[{"sessionId":"s","userId":7,"ip":"x","createdAt":0}]})",
        R"({"activeSessions":[{"sessionId":"s","userId":"7","ip":"x","createdAt":"0"}]})",
        R"({"activeSessions":[{"sessionId":"s","userId":"7","ip":"x","createdAt":0,"userAgent":1}]})",
        R"({"activeSessions":[{"sessionId":"s","userId":"7","ip":"x","createdAt":0,"geoCity":2}]})",
        R"({"activeSessions":{}})", R"([])",
        "{\"activeSessions\":[]}\xff", // not UTF-8
    };
    for (const QByteArray &body : broken)
        EXPECT_FALSE(DeviceSession::listFromBody(body).ok()) << body.toStdString();
}

TEST(DeviceSession, OnlyTheRowOfThisSessionTokenIsCurrent)
{
    DeviceSession mine {QStringLiteral("tok"), QStringLiteral("127.0.0.1"), QDateTime::currentDateTime(), {}, {}, {}};
    DeviceSession other = mine;
    other.sessionId = QStringLiteral("a1b2");
    const QDateTime now = mine.createdAt.addSecs(300);
    const QVariantMap row = DeviceSessionsListController::rowFor(mine, QStringLiteral("tok"), now);
    EXPECT_TRUE(row.value("current").toBool());
    EXPECT_EQ(row.value("location").toString(), "Unknown location");
    EXPECT_EQ(row.value("detail").toString(), QStringLiteral("127.0.0.1  ·  5 minutes ago"));
    EXPECT_FALSE(DeviceSessionsListController::rowFor(other, QStringLiteral("tok"), now).value("current").toBool());
    EXPECT_FALSE(DeviceSessionsListController::rowFor(mine, std::nullopt, now).value("current").toBool());
}

class DeviceSessionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started && scope.signedIn());
        scope.setHandler([this](const FakeHttpServer::Request &r) {
            if (r.path == "/auth/elevate")
                return FakeHttpServer::json(200, R"({"expiresAt":"2999-01-01T00:00:00Z"})", {{"twk-elevation", "e1"}});
            if (r.path.startsWith("/auth/user/sessions/discard"))
                return discardReply;
            ++listRequests;
            return listReply;
        });
        devices = scope.container()->read<DeviceSessionsProvider>();
        // Retries without waiting.
        devices->setSeams({[](std::chrono::milliseconds, std::function<void()> f) { f(); }, [](int) { return 0; },
            std::chrono::milliseconds(5000)});
        list.setScope(scope.get());
    }
    bool loaded()
    {
        return test::waitUntil([&] { return !devices->notifier()->state().isLoading(); });
    }
    bool elevate()
    {
        auto r = test::outcome(scope.container()->read<ElevationProvider>()->controller()->elevateWithPassword("pw"));
        return r && r->ok() && r->value() && loaded();
    }

    FakeHttpServer server;
    bool started = server.start();
    test::SignedInScope scope {server};
    FakeHttpServer::Response listReply = FakeHttpServer::json(200, R"({"activeSessions":[
        {"sessionId":"session-token","userId":"7","ip":"127.0.0.1","userAgent":null,"createdAt":0},
        {"sessionId":"other-device","userId":"7","ip":"10.0.0.2","userAgent":"x","createdAt":0}]})");
    FakeHttpServer::Response discardReply = FakeHttpServer::json(200, R"({"message":"ok"})");
    int listRequests = 0;
    DeviceSessionsProvider *devices = nullptr;
    DeviceSessionsListController list;
};

TEST_F(DeviceSessionsTest, LoadsWithTheTokensAndMarksThisDevice)
{
    ASSERT_TRUE(loaded());
    const QVariantList rows = list.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].toMap().value("current").toBool());
    EXPECT_FALSE(rows[1].toMap().value("current").toBool());
    EXPECT_FALSE(list.elevated()); // no discard button anywhere
    const auto sent = scope.requests().last();
    EXPECT_EQ(sent.path, "/auth/user/sessions");
    EXPECT_EQ(sent.header("twktoken"), "session-token");
    EXPECT_TRUE(sent.header("TWK-ELEVATION").isEmpty());

    // An elevation rebuilds the list, now sent with it.
    ASSERT_TRUE(elevate());
    EXPECT_TRUE(list.elevated());
    EXPECT_EQ(scope.requests().last().header("TWK-ELEVATION"), "e1");
}

TEST_F(DeviceSessionsTest, FiveFailedAttemptsLeaveTheError)
{
    listReply = FakeHttpServer::json(503, "{}");
    devices->setSeams(DeviceSessionsNotifier::Seams {[](std::chrono::milliseconds, std::function<void()> f) { f(); },
        [](int) { return 0; }, std::chrono::milliseconds(5000)});
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(list.failed());
    EXPECT_EQ(devices->notifier()->state().error().message, "Failed: 503");
}

TEST_F(DeviceSessionsTest, DiscardNeedsAnElevationAndRemovesOnlyThatDevice)
{
    ASSERT_TRUE(loaded());
    const int before = scope.requests().size();
    const auto locked = test::outcome(devices->notifier()->discardDeviceSession("other-device"));
    ASSERT_TRUE(locked);
    EXPECT_FALSE(locked->ok());
    EXPECT_EQ(scope.requests().size(), before); // nothing sent

    ASSERT_TRUE(elevate());
    std::optional<std::pair<bool, QString>> snack;
    QObject::connect(&list, &DeviceSessionsListController::discardFinished, [&](bool ok, const QString &message) {
        snack = {ok, message};
    });
    list.discard("other-device");
    ASSERT_TRUE(test::waitUntil([&] { return snack.has_value(); }));
    EXPECT_EQ(*snack, std::make_pair(true, QStringLiteral("Session discarded.")));
    const auto sent = scope.requests().last();
    EXPECT_EQ(sent.method, "DELETE");
    EXPECT_EQ(sent.path, "/auth/user/sessions/discard?session=other-device");
    EXPECT_EQ(sent.header("TWK-ELEVATION"), "e1");
    const QVariantList rows = list.rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].toMap().value("current").toBool());

    // Refused with an empty body: "Failed: " and nothing after it; the list stays.
    discardReply = FakeHttpServer::json(404, "");
    snack.reset();
    list.discard("session-token");
    ASSERT_TRUE(test::waitUntil([&] { return snack.has_value(); }));
    EXPECT_EQ(*snack, std::make_pair(false, QStringLiteral("Failed: ")));
    EXPECT_EQ(list.rows().size(), 1);
}

TEST_F(DeviceSessionsTest, WithoutASessionTokenTheListFails)
{
    scope.container()->auth()->logout([] {});
    ASSERT_TRUE(test::waitUntil([&] { return !scope.signedIn() && devices->notifier()->state().hasError(); }));
    EXPECT_EQ(devices->notifier()->state().error().message, "Not logged in");
    EXPECT_TRUE(list.failed());
}
