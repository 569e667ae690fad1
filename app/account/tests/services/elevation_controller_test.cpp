#include "services/elevation_controller.h"

#include "auth/auth_notifier.h"
#include "services/account_api.h"

#include "support/fake_http_server.h"
#include "support/fake_timers.h"
#include "support/log_capture.h"
#include "support/signed_in_container.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace twk;
using namespace twk::account;
using test::FakeHttpServer;

TEST(ElevationCountdown, TextDropsHoursAndPadsSeconds)
{
    const std::pair<qint64, const char *> cases[] = {
        {0, "0:00"}, {999, "0:00"}, {245'000, "4:05"}, {75 * 60'000, "15:00"}, {89'500, "1:29"}, {3'599'000, "59:59"}};
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(ElevationController::countdownText(ms), QLatin1String(text)) << ms;
}

class ElevationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started && container.signedIn());
        container.setHandler([this](const auto &) {
            return FakeHttpServer::json(elevateStatus, expiresBody, {{"twk-elevation", "elevation-token"}});
        });
        provider->setSeams({[this] { return now; }, timers.factory()});
    }
    ElevationController *controller() const { return provider->controller(); }

    FakeHttpServer server;
    bool started = server.start();
    test::SignedInContainer container {server};
    ElevationProvider *provider = container->read<ElevationProvider>();
    test::FakeTimers timers;
    QDateTime now = QDateTime(QDate(2027, 1, 15), QTime(8, 0), Qt::UTC);
    int elevateStatus = 200;
    // 90.5 s after `now`.
    QByteArray expiresBody = R"({"expiresAt":"2027-01-15T08:01:30.500Z"})";
};

TEST_F(ElevationTest, CountsDownOnceASecondAndReturnsToNotElevatedAtTheExpiry)
{
    QStringList published;
    QObject::connect(
        controller(), &ElevationController::countdownTextPublished, [&](const QString &text) { published << text; });
    int tokenChanges = 0;
    QObject::connect(provider, &ElevationProvider::tokenChanged, [&] { ++tokenChanges; });

    const auto r = test::outcome(controller()->elevateWithPassword("pw"));
    ASSERT_TRUE(r && r->ok() && r->value());
    EXPECT_TRUE(provider->elevated());
    EXPECT_EQ(controller()->heldToken(), QStringLiteral("elevation-token"));
    EXPECT_TRUE(published.isEmpty()); // nothing before the first second
    EXPECT_TRUE(timers.running(std::chrono::seconds(1)));

    now = now.addSecs(1);
    timers.fire(std::chrono::seconds(1));
    EXPECT_EQ(published, QStringList {"1:29"});

    now = now.addMSecs(89'500); // exactly the expiry: still counting
    timers.fire(std::chrono::seconds(1));
    EXPECT_EQ(published.last(), "0:00");
    EXPECT_FALSE(provider->elevated()); // the expiry is not after now

    now = now.addSecs(1);
    timers.fire(std::chrono::seconds(1));
    EXPECT_EQ(published.last(), "0:00");
    EXPECT_FALSE(controller()->heldToken());
    EXPECT_TRUE(controller()->state().hasData());
    EXPECT_EQ(tokenChanges, 2); // granted, then cleared
    EXPECT_TRUE(test::waitUntil([&] { return !timers.running(std::chrono::seconds(1)); }));
}

TEST_F(ElevationTest, EveryFailureLeavesNoTokenAndAnswersFalse)
{
    struct Case {
        int status;
        QByteArray body;
    } cases[] = {{401, R"({"expiresAt":"2027-01-15T08:01:30Z"})"}, {200, "{}"}, {500, ""}};
    for (const Case &c : cases) {
        elevateStatus = c.status;
        expiresBody = c.body;
        const auto r = test::outcome(controller()->elevateWithPassword("pw"));
        ASSERT_TRUE(r && r->ok());
        EXPECT_FALSE(r->value()) << c.status;
        EXPECT_TRUE(controller()->state().hasError());
        EXPECT_FALSE(controller()->heldToken());
        EXPECT_FALSE(provider->elevated());
    }
}

TEST_F(ElevationTest, ANewSignInStateGivesAFreshControllerThatIsNotElevated)
{
    ASSERT_TRUE(test::outcome(controller()->elevateWithPassword("pw")));
    ASSERT_TRUE(provider->elevated());
    QPointer<ElevationController> before = controller();
    test::LogCapture log("twk.account.elevation");
    container->auth()->logout([] {});
    ASSERT_TRUE(test::waitUntil([&] { return before.isNull(); }));
    EXPECT_FALSE(provider->elevated());
    EXPECT_FALSE(controller()->heldToken());
    EXPECT_TRUE(log.lines().contains("Warning! NO TOKEN FOUND WHEN CREATING ELEVATION CONTROLLER!"));

    container->auth()->signIn("me@example.com", "secret");
    ASSERT_TRUE(test::waitUntil([&] { return container.signedIn(); }));
    EXPECT_FALSE(provider->elevated());
}
