/*
 * Follows the start of a focus session from the checks, through the frame sent to the daemon, to
 * the active session screen. The fixture joins a fake server, a fake daemon and a signed-in
 * container with a test screen that records routes, arguments and snack bars. A start needs a
 * session token, then a positive answer from the update gate and a screen that is still there; if
 * one is lacking, no socket client may exist and no route may open. A separate test covers
 * clearing the stored browser prompt outcomes.
 */
#include "start/start_session_flow.h"

#include "channels/method_channel.h"
#include "link/daemon_socket_client.h"
#include "update/update_checks.h"
#include "update/update_gate.h"
#include "sessions_routes.h"
#include "start/active_session_arguments.h"
#include "start_gates.h"
#include "support/fake_daemon.h"
#include "support/signed_in_container.h"
#include "support/test_start_screen.h"
#include "support/test_support.h"
#include "wizard/session_start_request.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace twk::sessions {
namespace {

using test::waitUntil;

// The screen points into the container, and the container uses both fakes, so the members are
// declared in that order and destroyed in reverse.
class StartSessionFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The daemon's address is passed in when the container is built, so that the link connects
        // to the fake.
        container = std::make_unique<test::SignedInContainer>(server, "session-token", daemon.url());
        ASSERT_TRUE(container->signedIn());
        screen = std::make_unique<test::TestStartScreen>(&**container);
    }

    test::FakeHttpServer server;
    test::FakeDaemon daemon;
    std::unique_ptr<test::SignedInContainer> container;
    std::unique_ptr<test::TestStartScreen> screen;
};

TEST_F(StartSessionFlowTest, ATemplateStartsThroughTheLinkAndOpensTheScreen)
{
    struct Case {
        FocusDuration duration;
        qint64 seconds;
        std::chrono::milliseconds remaining;
    };
    // An unlimited session travels as -1 seconds, while the screen gets a remaining time of zero
    // plus the unlimited flag. Zero alone would look like a finished session. 25 minutes become 25
    // * 60 = 1500 seconds.
    const Case cases[] = {
        {FocusDuration::ofMinutes(25), 1500, std::chrono::minutes(25)},
        {FocusDuration::unlimited(), -1, std::chrono::milliseconds(0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        // The daemon keeps its frames from one case to the next, so a new frame is recognised by
        // the count going above this number.
        const qsizetype before = daemon.frames.size();
        screen->routes.clear();
        startSessionFlow(*screen, SessionStartInput {"tpl-1", "Working", c.duration, false});
        // Waits for both signs because the route and the frame's arrival at the daemon can come in
        // either order.
        ASSERT_TRUE(waitUntil([&] { return !screen->routes.isEmpty() && daemon.frames.size() > before; }));
        const QJsonValue seconds = QJsonDocument::fromJson(daemon.frames.last().toUtf8())["payload"]["durationSeconds"];
        EXPECT_EQ(seconds, QJsonValue(c.seconds)) << daemon.frames.last().toStdString();
        EXPECT_EQ(screen->routes, QStringList {SessionsRoutes::kActiveSession});
        const auto args = ActiveSessionArguments::fromRoute(screen->lastArguments);
        EXPECT_EQ(args.remaining, c.remaining);
        EXPECT_EQ(args.isUnlimited, c.duration.isUnlimited());
        EXPECT_EQ(args.templateId, QStringLiteral("tpl-1"));
        EXPECT_EQ(args.title, QStringLiteral("Working"));
        EXPECT_FALSE(args.refreshAfterStart);
        EXPECT_FALSE(args.focusSessionId);
    }
    // The wizard's request marks the screen to refresh its lists.
    startSessionFlow(*screen, SessionStartRequest {"tpl-2", FocusDuration::ofMinutes(45), "Studying: Law"});
    // The route of the last case is still in the list, so this start brings the size to two.
    ASSERT_TRUE(waitUntil([&] { return screen->routes.size() == 2; }));
    EXPECT_TRUE(ActiveSessionArguments::fromRoute(screen->lastArguments).refreshAfterStart);
}

TEST_F(StartSessionFlowTest, AFailedCheckStopsBeforeAnythingIsSent)
{
    // An update is required.
    screen->updateGate = [] { return Task<bool>::ready(false); };
    // The gate answers false at once, so the flow has to end without a route and without a
    // connection.
    startSessionFlow(*screen, SessionStartInput {"tpl", "Working", FocusDuration::ofMinutes(5), false});
    // The screen leaves while the gate is open.
    Promise<bool> gate;
    auto leaving = std::make_unique<test::TestStartScreen>(&**container);
    leaving->updateGate = [gate] { return gate.task(); };
    startSessionFlow(*leaving, SessionStartInput {"tpl", "Working", FocusDuration::ofMinutes(5), false});
    // The screen must go before the gate answers. The gate then says yes, so the missing screen is
    // the one thing left to stop the flow.
    leaving.reset();
    gate.resolve(true);
    // The condition cannot come true, so this runs the event loop for the whole wait and gives an
    // unwanted connection or route time to appear.
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(screen->routes.isEmpty());
    // peek() giving null shows that the link was not even created, which is stronger than finding
    // no frame.
    EXPECT_EQ((*container)->peek<DaemonSocketClient>(), nullptr);
    EXPECT_TRUE(daemon.peers.isEmpty());

    // No token at all.
    bool loggedOut = false;
    (*container)->auth()->logout([&] { loggedOut = true; });
    ASSERT_TRUE(waitUntil([&] { return loggedOut; }));
    startSessionFlow(*screen, SessionStartInput {"tpl", "Working", FocusDuration::ofMinutes(5), false});
    // The screen's gate still answers false here. The message appears all the same, so the token
    // is checked before the gate is asked.
    EXPECT_EQ(screen->snackBars, QStringList {"No session token found. Please log in again."});
    EXPECT_TRUE(screen->routes.isEmpty());
}

// The host reports an update: the gate shows its page and no START goes out.
TEST_F(StartSessionFlowTest, AnUpdateThatIsRequiredHoldsTheStart)
{
    // Stands in for the gate's user interface and counts how often the page is shown. Its promise
    // is left unresolved, so the first start stays held for the rest of the test.
    struct PageUi : update::UpdateGateUi {
        bool isMounted() const override { return true; }
        void showCheckingDialog() override { }
        void closeCheckingDialog() override { }
        Task<Done> showUpdateRequiredPage() override
        {
            ++pages;
            return page.task(); // the page stays up
        }
        Promise<Done> page;
        int pages = 0;
    } ui;
    channels::ChannelMessenger host;
    // Says yes to the update question and answers any other method with an empty success, so that
    // no call is left without a reply.
    host.setMethodCallHandler(QStringLiteral("com.brackwell.tarnwick/updater"),
        [](const channels::MethodCall &call, channels::ChannelReply reply) {
            reply.success(call.method == QLatin1String("hasUpdateAvailable") ? QVariant(true) : QVariant());
        });
    // Both starts use this one object, which is how the second can know that the page is already
    // up.
    update::UpdateChecks checks(update::UpdateChecks::Seams {&host, {}, {}});
    screen->updateGate = [&] { return checks.updateGate(ui); };
    startSessionFlow(*screen, SessionStartInput {"tpl", "Working", FocusDuration::ofMinutes(5), false});
    ASSERT_TRUE(waitUntil([&] { return ui.pages == 1; }));
    // A second attempt while the page is shown is held at once.
    startSessionFlow(*screen, SessionStartInput {"tpl", "Working", FocusDuration::ofMinutes(5), false});
    waitUntil([] { return false; }, 200);
    // Still one page: the second attempt neither opened another nor slipped past the first.
    EXPECT_EQ(ui.pages, 1);
    EXPECT_TRUE(screen->routes.isEmpty());
    EXPECT_EQ((*container)->peek<DaemonSocketClient>(), nullptr);
}

TEST(BrowserPromptStateRepositoryTest, ClearAllForgetsEveryOutcomeAndItsStamp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.ini");
    {
        // The store lives in its own block so that it is gone before the repository opens the same
        // file.
        startup::PreferenceStore store(path);
        store.setValue("browser_prompt_state.v1.a", "closed");
        store.setValue("browser_prompt_state.v1.ts.a", "2026-12-30T10:00:00Z");
        store.setValue("browser_prompt_state.v1.b", "refused");
        store.setValue("setup_completed", true);
    }
    setup::BrowserPromptStateRepository repo([path] { return std::make_unique<startup::PreferenceStore>(path); });
    QObject context;
    std::optional<Result<int>> cleared;
    repo.clearAll().then(&context, [&](Result<int> r) { cleared = r; });
    ASSERT_TRUE(waitUntil([&] { return cleared.has_value(); }));
    ASSERT_TRUE(cleared->ok());
    // The result counts outcomes, not keys. Three keys are removed, a, its stamp and b, but the
    // stamp belongs to a, so the answer is 2.
    EXPECT_EQ(cleared->value(), 2);
    // A fresh store reads the file again, showing that the unrelated key survived there.
    EXPECT_EQ(startup::PreferenceStore(path).keys(), QStringList {"setup_completed"});
}

} // namespace
} // namespace twk::sessions
