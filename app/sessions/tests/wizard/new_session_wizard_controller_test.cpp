#include "wizard/new_session_wizard_controller.h"

#include "root/app_navigator.h"
#include "sessions_routes.h"
#include "start/active_session_arguments.h"
#include "support/fake_daemon.h"
#include "support/signed_in_container.h"
#include "support/test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

using test::FakeHttpServer;
using test::waitUntil;
using Controller = NewSessionWizardController;

// A wizard page over the home page, on a signed-in container whose backend
// and daemon are fakes; the update gate lets every start through unless told.
class WizardControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        container = std::make_unique<test::SignedInContainer>(server, "session-token", daemon.url());
        ASSERT_TRUE(container->signedIn());
        freshPage();
    }
    // A new wizard page over the home page.
    void freshPage()
    {
        navigator.pushNamedAndRemoveAll(SessionsRoutes::kHome);
        navigator.pushNamed(SessionsRoutes::kNewSession);
        controller = std::make_unique<Controller>();
        controller->setServices({(*container)->auth(), &navigator});
        controller->setContainer(&**container);
        controller->setSetupGateRunner([] { return Task<bool>::ready(true); });
        controller->setUpdateGateRunner([this] {
            ++gateRuns;
            return Task<bool>::ready(updateAllows);
        });
    }
    NewSessionWizardModel &model() { return *controller->model(); }
    void answer(FakeHttpServer::Response response)
    {
        container->setHandler([response](const FakeHttpServer::Request &) { return response; });
    }
    // Working, 45 minutes, on the review step.
    void toReview()
    {
        model().selectActivity(Activity::working);
        controller->forward();
        model().setDuration(FocusDuration::ofMinutes(45));
        controller->forward();
        ASSERT_EQ(model().step(), 2);
    }

    FakeHttpServer server;
    test::FakeDaemon daemon;
    std::unique_ptr<test::SignedInContainer> container;
    root::AppNavigator navigator;
    std::unique_ptr<Controller> controller;
    int gateRuns = 0;
    bool updateAllows = true;
};

TEST_F(WizardControllerTest, ThePrimaryButtonFollowsTheStepsCondition)
{
    struct Case {
        const char *name;
        std::function<void(NewSessionWizardModel &)> arrange;
        int stepBefore;
        bool canGoForward;
        QString label;
        int stepAfterForward;
    };
    const Case cases[] = {
        {"a fresh page: nothing chosen", [](auto &) {}, 0, false, "Next", 0},
        {"relaxing without a category", [](auto &m) { m.selectActivity(Activity::relaxing); }, 0, false, "Next", 0},
        {"relaxing with news",
            [](auto &m) {
                m.selectActivity(Activity::relaxing);
                m.toggleBoundary(Boundary::news);
            },
            0, true, "Next", 1},
        {"working", [](auto &m) { m.selectActivity(Activity::working); }, 0, true, "Next", 1},
        {"step 1 at 0 h 0 min",
            [](auto &m) {
                m.goToStep(1);
                m.setDuration(FocusDuration::ofMinutes(0));
            },
            1, false, "Next", 1},
        {"step 1 without a limit",
            [](auto &m) {
                m.goToStep(1);
                m.setDuration(FocusDuration::unlimited());
            },
            1, true, "Next", 2},
        {"step 1 at 2 h", [](auto &m) { m.goToStep(1); }, 1, true, "Next", 2},
        {"the review: Start", [](auto &m) { m.goToStep(2); }, 2, true, "Start Focus Session", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller = std::make_unique<Controller>();
        controller->setContainer(&**container);
        c.arrange(model());
        EXPECT_EQ(model().step(), c.stepBefore);
        EXPECT_EQ(controller->canGoForward(), c.canGoForward);
        EXPECT_EQ(controller->forwardLabel(), c.label);
        if (c.stepBefore < 2) {
            controller->forward();
            EXPECT_EQ(model().step(), c.stepAfterForward);
        }
    }
}

TEST_F(WizardControllerTest, BackGoesAStepBackAndFromTheFirstLeavesThePage)
{
    QSignalSpy leaving(controller.get(), &Controller::leaveRequested);
    QSignalSpy moves(&model(), &NewSessionWizardModel::pagerMoveRequested);
    model().goToStep(2);
    controller->back();
    EXPECT_EQ(model().step(), 1);
    controller->back();
    EXPECT_EQ(model().step(), 0);
    EXPECT_EQ(moves.size(), 3);
    EXPECT_EQ(leaving.size(), 0);
    EXPECT_EQ(navigator.currentRoute(), SessionsRoutes::kNewSession);

    controller->back();
    EXPECT_EQ(leaving.size(), 1);
    EXPECT_TRUE(model().leaving());
    EXPECT_FALSE(model().shown());
    EXPECT_EQ(navigator.routeNames(), QStringList {SessionsRoutes::kHome});
    // A second request while leaving does nothing.
    controller->back();
    EXPECT_EQ(leaving.size(), 1);
    EXPECT_EQ(navigator.depth(), 1);
}

// "Start Focus Session": the template is created, and the start flow runs on
// this page: the update gate, START to the daemon, and the active-session
// route in place of the wizard's.
TEST_F(WizardControllerTest, StartRunsTheStartFlowWithThisPageAsTheScreen)
{
    answer(FakeHttpServer::json(200, R"({"action":"CREATED","id":" tpl-9 "})"));
    toReview();
    controller->forward();
    EXPECT_TRUE(model().creating());
    EXPECT_FALSE(controller->canGoForward());
    EXPECT_EQ(controller->forwardLabel(), QStringLiteral("Creating..."));
    // Back still works while the request runs.
    controller->back();
    EXPECT_EQ(model().step(), 1);
    model().goToStep(2);

    ASSERT_TRUE(waitUntil([&] { return navigator.currentRoute() == SessionsRoutes::kActiveSession; }));
    EXPECT_EQ(gateRuns, 1);
    EXPECT_EQ(navigator.routeNames(), (QStringList {SessionsRoutes::kHome, SessionsRoutes::kActiveSession}));
    const auto args = ActiveSessionArguments::fromRoute(navigator.stack().last().arguments);
    EXPECT_EQ(args.templateId, QStringLiteral("tpl-9"));
    EXPECT_EQ(args.title, QStringLiteral("Working"));
    EXPECT_EQ(args.remaining, std::chrono::minutes(45));
    EXPECT_TRUE(args.refreshAfterStart);
    ASSERT_TRUE(waitUntil([&] { return !daemon.frames.isEmpty(); }));
    EXPECT_TRUE(daemon.frames.last().contains(QStringLiteral(R"("durationSeconds":2700)")));
    EXPECT_TRUE(daemon.frames.last().contains(QStringLiteral("tpl-9")));
}

TEST_F(WizardControllerTest, AnUpdateHoldsTheStartBackOnThePage)
{
    updateAllows = false;
    answer(FakeHttpServer::json(200, R"({"action":"CREATED","id":"tpl-9"})"));
    toReview();
    controller->forward();
    ASSERT_TRUE(waitUntil([&] { return gateRuns == 1 && !model().creating(); }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(navigator.currentRoute(), SessionsRoutes::kNewSession);
    EXPECT_TRUE(daemon.frames.isEmpty());
}

TEST_F(WizardControllerTest, TheHomePagesOnStartReplacesTheDefault)
{
    QList<SessionStartRequest> handed;
    controller->setOnStart([&](SessionStartRequest r) { handed.append(r); });
    answer(FakeHttpServer::json(200, R"({"action":"CREATED","id":"tpl-3"})"));
    toReview();
    controller->forward();
    ASSERT_TRUE(waitUntil([&] { return !handed.isEmpty(); }));
    EXPECT_EQ(handed[0], (SessionStartRequest {"tpl-3", FocusDuration::ofMinutes(45), "Working"}));
    EXPECT_EQ(gateRuns, 0);
    EXPECT_EQ(navigator.currentRoute(), SessionsRoutes::kNewSession);
}

TEST_F(WizardControllerTest, ADuplicateOpensTheDialogAndGoToHistoryLeavesForTheHomePage)
{
    struct Case {
        const char *name;
        bool toHistory;
        QStringList routesAfter;
    } cases[] = {
        {"Esc closes the dialog alone", false, {SessionsRoutes::kHome, SessionsRoutes::kNewSession}},
        {"Go to history", true, {SessionsRoutes::kHome}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshPage();
        QSignalSpy dialog(controller.get(), &Controller::duplicateDialogRequested);
        answer(FakeHttpServer::json(200, R"({"action":"DUPLICATE"})"));
        toReview();
        controller->forward();
        ASSERT_TRUE(waitUntil([&] { return dialog.size() == 1; }));
        EXPECT_TRUE(controller->duplicateDialogOpen());
        EXPECT_FALSE(model().creating());
        controller->duplicateDialogClosed(c.toHistory);
        EXPECT_FALSE(controller->duplicateDialogOpen());
        EXPECT_EQ(navigator.routeNames(), c.routesAfter);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(gateRuns, 0);
        EXPECT_TRUE(daemon.frames.isEmpty());
    }
}

TEST_F(WizardControllerTest, FailuresReachThePageAsSnackBars)
{
    QSignalSpy snacks(controller.get(), &Controller::snackBarRequested);
    answer(FakeHttpServer::json(500, "{}"));
    toReview();
    controller->forward();
    ASSERT_TRUE(waitUntil([&] { return !snacks.isEmpty(); }));
    EXPECT_EQ(snacks[0][0].toString(),
        QStringLiteral("Failed to create focus session: Exception: Failed to create focus session from template: 500"));
    EXPECT_EQ(snacks[0][1].toInt(), 4000);
    EXPECT_EQ(navigator.currentRoute(), SessionsRoutes::kNewSession);
    EXPECT_EQ(model().step(), 2);
    EXPECT_TRUE(controller->canGoForward());

    // The start flow's own messages come the same way.
    controller->showSnackBar(QStringLiteral("No session token found. Please log in again."), std::chrono::seconds(4));
    ASSERT_EQ(snacks.size(), 2);
    EXPECT_EQ(snacks[1][0].toString(), QStringLiteral("No session token found. Please log in again."));
    EXPECT_EQ(snacks[1][1].toInt(), 4000);
}

} // namespace
} // namespace twk::sessions
