/*
 * Runs the update gate and the update page in the app's real QML window, with the updater channel
 * answered by the test. The fixture shows the app on its home route and lays over it a small
 * screen holding an UpdateGateController, which serves as the gate's UI. Requests from
 * UpdateChecks land in a queue, so a test can look at the window while the host is still silent
 * and then answer. Results are read from the QML items, the navigator's routes and the gate's
 * task.
 */
#include "update/update_gate_controller.h"

#include "app_entry.h"
#include "channels/updater_channel.h"
#include "root/foundation_routes.h"
#include "root/root_provider_scope.h"
#include "update/update_checks.h"
#include "update/update_required_controller.h"

#include "support/qml_harness.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <deque>

using namespace twk;
using twk::test::findNamed;
using twk::test::QmlHarness;

namespace {

const QString &kUpdateRoute = root::FoundationRoutes::kUpdateRequired;

// App's root on the home route, a screen over it that holds the gate's side,
// and the host's updater channel on the engine's messenger, its replies held
// until the test answers them.
class UpdateGateScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        messenger = channels::ChannelMessenger::of(h.view->engine());
        messenger->setMethodCallHandler(
            channels::UpdaterChannel::kName, [this](const channels::MethodCall &call, channels::ChannelReply reply) {
                calls << call.method;
                pending.push_back(reply);
            });
        // The clock and the timer factory are left empty: the tests here go through the gate and
        // the foreground check and drive no time.
        checks = std::make_unique<update::UpdateChecks>(update::UpdateChecks::Seams {messenger, {}, {}});
        // Puts the home route at the bottom of the stack, under the update page that the tests
        // expect above it.
        h.scope->navigator()->pushNamed("/main");
        ASSERT_TRUE(h.showActive(app::mainQmlUrl()));

        QQmlComponent component(h.view->engine());
        component.setData("import QtQuick\nimport Tarnwick.Foundation\n"
                          "Item { anchors.fill: parent; UpdateGateController { objectName: \"gate\" } }",
            QUrl());
        // The created item has no owner, so screen holds it and deletes it.
        screen.reset(qobject_cast<QQuickItem *>(component.create()));
        ASSERT_TRUE(screen) << component.errorString().toStdString();
        // Puts the item into the window's scene and gives anchors.fill a parent to fill. The
        // visual parent does not take ownership.
        screen->setParentItem(h.view->contentItem());
        gate = findNamed<update::UpdateGateController>(screen.get(), "gate");
        ASSERT_TRUE(gate);
    }
    void TearDown() override
    {
        // Destroyed before the problems are read, so that a complaint raised while the screen goes
        // away is caught too.
        screen.reset();
        EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
    }

    void answer(const channels::ChannelResult &result)
    {
        // The request may reach the handler only after events have run, so an empty queue is
        // waited on first.
        ASSERT_TRUE(test::waitUntil([&] { return !pending.empty(); }));
        pending.front().send(result);
        pending.pop_front();
    }
    // It belongs to the screen it is shown over.
    QObject *checkingDialog() { return findNamed<QObject>(screen.get(), "updateCheckingDialog"); }
    // Gives the page only when it is the stack's current item and the stack is no longer busy, so
    // callers do not act on a page still in transition. Otherwise the result is null, which suits
    // waitUntil().
    QQuickItem *updatePage()
    {
        auto *stack = findNamed<QQuickItem>(h.view->rootObject(), "routeStack");
        auto *page = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
        return page && page->objectName() == QLatin1String("updateRequiredPage") && !stack->property("busy").toBool()
            ? page
            : nullptr;
    }

    QmlHarness h;
    channels::ChannelMessenger *messenger = nullptr;
    QStringList calls;
    std::deque<channels::ChannelReply> pending;
    std::unique_ptr<update::UpdateChecks> checks;
    std::unique_ptr<QQuickItem> screen;
    update::UpdateGateController *gate = nullptr;
};

} // namespace

TEST_F(UpdateGateScreenTest, CheckingDialogThenTheUpdatePageWhichTheBackKeysDoNotLeave)
{
    std::optional<Result<bool>> outcome;
    QObject receiver;
    checks->updateGate(*gate).then(&receiver, [&](Result<bool> r) { outcome = r; });
    ASSERT_TRUE(test::waitUntil([&] { return checkingDialog() && checkingDialog()->property("opened").toBool(); }));
    // The user cannot dismiss it.
    QTest::keyClick(h.view.get(), Qt::Key_Escape);
    QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(checkingDialog()->property("visible").toBool());

    answer(channels::ChannelResult::success(true));
    ASSERT_TRUE(test::waitUntil([&] { return updatePage() != nullptr; })) << h.problems().join('\n').toStdString();
    // Waits until the dialog can no longer be found under the screen; hiding it would not be
    // enough.
    EXPECT_TRUE(test::waitUntil([&] { return checkingDialog() == nullptr; }));
    auto *nav = h.scope->navigator();
    EXPECT_EQ(nav->routeNames(), (QStringList {"/main", kUpdateRoute}));
    // False even though "/main" lies beneath, which is why the keys pressed below leave the route
    // alone.
    EXPECT_FALSE(nav->canGoBack());

    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Backspace, Qt::Key_Back})
        QTest::keyClick(h.view.get(), key);
    QTest::keyClick(h.view.get(), Qt::Key_Left, Qt::AltModifier);
    // Lets a route change queued by one of the keys take effect before the route is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(nav->currentRoute(), kUpdateRoute);
    EXPECT_FALSE(outcome);

    // Only code ends the route; the session stays held back.
    nav->pop();
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok());
    EXPECT_FALSE(outcome->value());
    EXPECT_FALSE(checks->updateScreenShown());
}

TEST_F(UpdateGateScreenTest, UpdateNowIsBusyUntilTheHostAnswers)
{
    // Opens the page without the gate, so no availability query is recorded and calls can be
    // compared with the single foreground request.
    h.scope->navigator()->pushNamed(kUpdateRoute);
    QQuickItem *page = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (page = updatePage()) != nullptr; }));
    auto *controller = findNamed<update::UpdateRequiredController>(page, "updateRequiredController");
    ASSERT_TRUE(controller);
    // Ties the page to the fixture's checks, whose messenger leads to the held replies.
    controller->setUpdateChecks(checks.get());
    auto *button = findNamed<QQuickItem>(page, "updateNowButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(twk::test::focusedName(*h.view), QStringLiteral("updateNowButton"));

    test::clickItem(*h.view, button);
    ASSERT_TRUE(test::waitUntil([&] { return controller->busy(); }));
    EXPECT_TRUE(button->property("busy").toBool());
    // A second press while busy asks nothing more.
    test::clickItem(*h.view, button);
    // Answers one request only. Had the second press asked again, its reply would still be in
    // pending at the end.
    answer(channels::ChannelResult::success());
    ASSERT_TRUE(test::waitUntil([&] { return !controller->busy(); }));
    EXPECT_EQ(calls, QStringList {"checkForUpdates"});
    EXPECT_TRUE(pending.empty());
}
