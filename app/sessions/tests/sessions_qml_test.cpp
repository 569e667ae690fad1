/*
 * Loads the sessions module's QML in a real window and operates it with keys and clicks as a user
 * would. Scenes are short QML bodies that showScene() writes to a file and loads; popups in them
 * are opened by a timer, and waitForOpened() polls until they are up. signIn() gives a harness a
 * signed-in scope whose server refuses everything but the login, so the settings and rating tests
 * run against failing calls. The tests then compare focus, texts, positions and the state of the
 * C++ objects behind the scene, and finish by requiring that the harness recorded no problems.
 */
#include "account_routes.h"
#include "app_entry.h"
#include "channels/method_channel.h"
#include "rating/session_rating_controller.h"
#include "root/root_provider_scope.h"
#include "sessions_routes.h"
#include "settings/app_settings_controller.h"
#include "settings/user_settings_notifier.h"
#include "startup/home_startup_checks.h"
#include "support/fake_http_server.h"
#include "support/fake_single_shot_timers.h"
#include "support/qml_harness.h"
#include "support/test_support.h"
#include "theme/theme_controller.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QTest>

namespace twk::sessions {
namespace {

using test::clickItem;
using test::findItem;
using test::findNamed;
using test::focusedName;
using test::QmlHarness;
using test::waitUntil;

// A harness whose scope talks to `server`, signed in, on the home route.
void signIn(QmlHarness &h, test::FakeHttpServer &server)
{
    // Only the login succeeds, and its header supplies the token. Every other request gets a 500,
    // so whatever a signed-in test sees working doesn't depend on a good answer from the server.
    server.setHandler([](const test::FakeHttpServer::Request &r) {
        if (r.path == "/auth/login")
            return test::FakeHttpServer::json(200, R"({"message":"ok"})", {{"twktoken", "session-token"}});
        return test::FakeHttpServer::json(500, R"({"message":"down"})");
    });
    h.config.apiBaseUrl = server.baseUrl();
    h.config.sessionBaseUrl = server.baseUrl();
    // The preferences live in the harness's own directory, so settings saved by one test aren't
    // found by the next. The path has to be set before installAppContext() takes the
    // configuration.
    h.config.preferencesPath = h.dir.filePath("preferences.ini");
    h.scope = app::installAppContext(h.view->engine(), h.config);
    h.scope->setWindow(h.view.get());
    h.scope->navigator()->pushNamed(SessionsRoutes::kHome);
    h.scope->container()->auth()->signIn(QStringLiteral("me@example.com"), QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil([&] { return h.scope->container()->auth()->isAuthenticated(); }));
}

// Opens the popup `d` of a scene once the scene is in its window.
#define OPEN_LATER "Timer { running: true; interval: 1; onTriggered: d.open() }"

// Shows a scene of the window's size that imports the sessions module.
bool showScene(QmlHarness &h, const QString &body, bool active = false)
{
    // The counter runs on through the whole process, giving scene1.qml, scene2.qml and so on. A
    // QML engine caches components by URL, so a reused name could bring back an earlier scene.
    static int scenes = 0;
    const QString path = h.dir.filePath(QStringLiteral("scene%1.qml").arg(++scenes));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Tarnwick.Foundation\n"
                              "import Tarnwick.Look\nimport Tarnwick.Sessions\n%1\n")
                   .arg(body)
                   .toUtf8());
    file.close();
    const QUrl url = QUrl::fromLocalFile(path);
    // Tests that send keys ask for the active variant, because keyboard focus needs an active
    // window.
    return active ? h.showActive(url) : h.show(url);
}

QObject *waitForOpened(QmlHarness &h, const char *name)
{
    QObject *found = nullptr;
    // The search is repeated on every poll: a popup may not exist yet when the wait begins, and
    // being found isn't enough, as its `opened` property must be true as well.
    waitUntil([&] {
        found = findNamed<QObject>(h.view->contentItem(), name);
        return found && found->property("opened").toBool();
    });
    return found;
}

// The tests call this last, so problems raised while a dialog closes or a page is replaced count
// too.
void expectNoProblems(const QmlHarness &h)
{
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

TEST(SessionsQml, EveryComponentLoadsWithoutWarnings)
{
    // A scene, and the popup it opens (none for plain items).
    const std::pair<const char *, const char *> scenes[] = {
        {"HeaderBar { width: 1280; title: \"Session History\" }", nullptr},
        {"HeaderBar { width: 1280; title: \"Session History\"; leadingIcon: \"update\" }", nullptr},
        {"HeaderBar { width: 1280; title: \"New Session\"; leading: Component { Text { text: \"<\" } } }", nullptr},
        {"Item { AppSettingsDialog { id: d } " OPEN_LATER " }", "appSettingsDialog"},
        {"Item { SessionEndedDialog { id: d; title: \"Please rate your previous session\"; sessionId: \"f-1\" "
         "} " OPEN_LATER " }",
            "sessionEndedDialog"},
        {"Item { SavingSessionDialog { id: d } " OPEN_LATER " }", "savingSessionDialog"},
        {"Item { FinalizingUpdateDialog { id: d } " OPEN_LATER " }", "finalizingUpdateDialog"},
        // The set-up module's panel, as the settings dialog opens it.
        {"Item { Loader { id: panel; source: \"qrc:/qt/qml/Tarnwick/Setup/qml/BrowserWarningsPanel.qml\" }"
         " Timer { running: true; interval: 1; onTriggered: panel.item.open() } }",
            "browserWarningsPanel"},
        {"Row { RatingOptionTile { optionColor: \"#43A047\"; iconName: \"ratingExcellent\"; label: \"Excellent\" }"
         " RatingOptionTile { compact: true; selected: true; optionColor: \"#E53935\"; iconName: \"ratingPoor\";"
         " label: \"Poor\" } }",
            nullptr},
        {"Item { HomeStartupPrompts {} }", nullptr},
    };
    for (const auto &[scene, popup] : scenes) {
        // A new harness for each scene keeps the recorded problems apart, so a failure names the
        // scene that caused it.
        QmlHarness h;
        ASSERT_TRUE(showScene(h, QString::fromUtf8(scene))) << scene;
        if (popup) {
            EXPECT_TRUE(waitForOpened(h, popup)) << popup;
        }
        // Work queued during loading gets a chance to run, so warnings it raises are recorded
        // before the check.
        QCoreApplication::processEvents();
        EXPECT_TRUE(h.problems().isEmpty()) << scene << ": " << h.problems().join('\n').toStdString();
    }
}

TEST(HeaderBarQml, TheTitleStartsAfterTheLeadingMarkOnlyWhenThereIsOne)
{
    for (const bool withLeading : {false, true}) {
        QmlHarness h;
        ASSERT_TRUE(showScene(h,
            QStringLiteral("HeaderBar { width: 1280; title: \"Home\"; leadingIcon: \"%1\" }")
                .arg(withLeading ? "update" : "")));
        QQuickItem *title = findItem(h.view->rootObject(), "headerTitle");
        ASSERT_TRUE(title);
        // The title's left edge is measured in scene coordinates: x is 20 without the mark and 50
        // with it.
        EXPECT_EQ(title->mapToScene({0, 0}).x(), withLeading ? 20 + 20 + 10 : 20);
        expectNoProblems(h);
    }
}

// Tab runs through the actions; each acts on Space or Enter. Settings opens
// its dialog, which Esc closes, handing the keyboard back.
TEST(HeaderBarQml, EveryActionIsReachedAndActivatedByKeyboard)
{
    QmlHarness h;
    // The two routes prepare the last check of this test: activating the account button must turn
    // home and registration into home and account, replacing the upper page instead of adding a
    // third.
    h.scope->navigator()->pushNamed(SessionsRoutes::kHome);
    h.scope->navigator()->pushNamed(account::AccountRoutes::kRegistration);
    ASSERT_TRUE(showScene(h, "FocusScope { HeaderBar { width: 1280; title: \"Home\" } }", true));
    const QStringList order = {"headerAccountButton", "headerThemeSwitch", "headerSettingsButton"};
    // The loop leaves the focus on the settings button, so the single Backtab further down lands
    // on the theme switch.
    for (const QString &name : order) {
        QTest::keyClick(h.view.get(), Qt::Key_Tab);
        EXPECT_EQ(focusedName(*h.view), name);
    }
    // This fetches the engine's own Theme singleton, the instance the QML uses, so the effect of
    // the switch can be read from it.
    auto *theme = qobject_cast<theme::ThemeController *>(
        h.view->engine()->singletonInstance<QObject *>(qmlTypeId("Tarnwick.Foundation", 1, 0, "Theme")));
    ASSERT_TRUE(theme);
    QTest::keyClick(h.view.get(), Qt::Key_Backtab);
    // The old value is remembered and compared, so the test holds whether it starts in light or
    // dark mode.
    const bool dark = theme->isDarkMode();
    QTest::keyClick(h.view.get(), Qt::Key_Space);
    EXPECT_NE(theme->isDarkMode(), dark);

    QTest::keyClick(h.view.get(), Qt::Key_Tab);
    QTest::keyClick(h.view.get(), Qt::Key_Return);
    // A QPointer turns null when its object is deleted, so the wait below shows that Esc not only
    // hides the dialog but leads to its destruction.
    QPointer<QObject> dialog = waitForOpened(h, "appSettingsDialog");
    ASSERT_TRUE(dialog);
    QTest::keyClick(h.view.get(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("headerSettingsButton"));

    // From the settings button, two steps back pass the theme switch and reach the account button.
    QTest::keyClick(h.view.get(), Qt::Key_Backtab);
    QTest::keyClick(h.view.get(), Qt::Key_Backtab);
    QTest::keyClick(h.view.get(), Qt::Key_Space);
    EXPECT_EQ(
        h.scope->navigator()->routeNames(), QStringList({SessionsRoutes::kHome, account::AccountRoutes::kAccount}));
    expectNoProblems(h);
}

// Through the root's stack view: the wizard (any page) over the home page
// goes, and the account page sits directly on the first route.
TEST(HeaderBarQml, AccountFromAPageOverTheHomePageLeavesTwoPages)
{
    QmlHarness h;
    auto *nav = h.scope->navigator();
    // The home route is pushed before the root is shown and the other two after it, so the stack
    // view has to follow changes while it is on screen.
    nav->pushNamed(SessionsRoutes::kHome);
    ASSERT_TRUE(h.show(app::mainQmlUrl()));
    nav->pushNamed(account::AccountRoutes::kRegistration);
    nav->pushNamed(account::AccountRoutes::kPasswordReset);
    auto *stack = findNamed<QQuickItem>(h.view->rootObject(), "routeStack");
    ASSERT_TRUE(stack);
    // The first pass starts with three pages and must end with two. The second starts with the
    // account page already on top and must still end with two, but with a newly made page.
    for (int pass = 0; pass < 2; ++pass) {
        // The old page may be deleted by the push. A QPointer becomes null then, whereas a raw
        // pointer could by chance equal the address of the new page.
        QPointer<QObject> before = stack->property("currentItem").value<QObject *>();
        QMetaObject::invokeMethod(
            nav, "pushNamedAboveFirst", Q_ARG(QString, account::AccountRoutes::kAccount), Q_ARG(QVariantMap, {}));
        // The stack is busy while its transition runs; depth and current page are read only once
        // it has settled.
        ASSERT_TRUE(waitUntil([&] { return !stack->property("busy").toBool(); }));
        EXPECT_EQ(stack->property("depth").toInt(), 2);
        auto *current = stack->property("currentItem").value<QObject *>();
        ASSERT_TRUE(current);
        EXPECT_EQ(current->property("routeName").toString(), account::AccountRoutes::kAccount);
        EXPECT_NE(current, before.data()) << "a fresh page";
    }
    expectNoProblems(h);
}

// Each test starts with the settings dialog open in an active window, over a signed-in scope whose
// settings have been loaded and whose host answers the browser channel with "not implemented".
class SettingsDialogQml : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        signIn(h, server);
        notifier = h.scope->container()->read<UserSettingsNotifier>();
        // The dialog is shown only after the notifier has a value, so the first texts the tests
        // read, "30 seconds" and "Enabled", are settled.
        ASSERT_TRUE(waitUntil([&] { return notifier->hasValue(); }));
        // A host without the browser methods: no browser is ever detected.
        h.scope->setMessenger(&host);
        host.setMethodCallHandler(QStringLiteral("com.brackwell.tarnwick/extensions"),
            [](const channels::MethodCall &, channels::ChannelReply reply) { reply.notImplemented(); });
        ASSERT_TRUE(showScene(h, "Item { AppSettingsDialog { id: d } " OPEN_LATER " }", true));
        dialog = waitForOpened(h, "appSettingsDialog");
        ASSERT_TRUE(dialog);
    }
    QString text(const char *name) const
    {
        QQuickItem *item = findItem(h.view->contentItem(), name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }

    // The scope is given a pointer to `host`, so `host` and `server` are declared before `h` and
    // outlive it.
    test::FakeHttpServer server;
    channels::ChannelMessenger host;
    QmlHarness h;
    UserSettingsNotifier *notifier = nullptr;
    QPointer<QObject> dialog;
};

TEST_F(SettingsDialogQml, TheHoldDurationIsEditedAndSavedFromTheKeyboard)
{
    EXPECT_EQ(text("holdSummary"), QStringLiteral("30 seconds"));
    EXPECT_EQ(text("motivationSubtitle"), QStringLiteral("Enabled"));
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("holdEditButton"));
    QTest::keyClick(h.view.get(), Qt::Key_Return);
    ASSERT_EQ(focusedName(*h.view), QStringLiteral("holdField"));
    // Ctrl+A selects the present value, so the typed digits replace it and the field holds 45
    // instead of having digits added to the old number.
    QTest::keyClick(h.view.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(h.view.get(), Qt::Key_4);
    QTest::keyClick(h.view.get(), Qt::Key_5);
    QTest::keyClick(h.view.get(), Qt::Key_Return);
    EXPECT_EQ(text("holdSummary"), QStringLiteral("45 seconds"));
    // Return in the field only changes the dialog's draft: the summary says 45 while the notifier
    // still holds 30. The new value reaches the notifier through Save Changes.
    EXPECT_EQ(notifier->cancelHoldDuration(), 30) << "nothing stored yet";

    // Edit, switch, browser row, Cancel, Save Changes.
    QTest::keyClick(h.view.get(), Qt::Key_Tab);
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("motivationSwitch"));
    QTest::keyClick(h.view.get(), Qt::Key_Space);
    EXPECT_EQ(text("motivationSubtitle"), QStringLiteral("Disabled"));
    QTest::keyClick(h.view.get(), Qt::Key_Tab);
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("browserWarningsRow"));
    QTest::keyClick(h.view.get(), Qt::Key_Tab);
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("settingsCancelButton"));
    QTest::keyClick(h.view.get(), Qt::Key_Tab);
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("settingsSaveButton"));
    QTest::keyClick(h.view.get(), Qt::Key_Return);
    // The dialog is gone before the notifier is read, so the save has run. The server refuses all
    // but the login, so 45 and the switched-off messages arrive there without a successful call.
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(notifier->cancelHoldDuration(), 45);
    EXPECT_FALSE(notifier->showMotivationalMessages());
    expectNoProblems(h);
}

TEST_F(SettingsDialogQml, AClickOutsideKeepsTheDialogAndThePanelOpensFromTheRow)
{
    // The point (4, 4) lies in the window's corner, outside the dialog. Events are processed
    // before the check so that a close set off by the click would have had time to start.
    QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, QPoint(4, 4));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog && dialog->property("opened").toBool());

    // The summary depends on the host's reply and may arrive after the dialog has opened, so the
    // text is polled before the row is clicked.
    ASSERT_TRUE(waitUntil([&] { return text("browserSummary") == "No Firefox-family browsers detected"; }));
    clickItem(*h.view, findItem(h.view->contentItem(), "browserWarningsRow"));
    QPointer<QObject> panel = waitForOpened(h, "browserWarningsPanel");
    ASSERT_TRUE(panel);
    // The panel closes on a click outside; the dialog under it stays.
    QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(waitUntil([&] { return panel.isNull(); }));
    EXPECT_TRUE(dialog && dialog->property("opened").toBool());
    // Closing the panel hands the focus back to the row it was opened from.
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("browserWarningsRow"));
    expectNoProblems(h);
}

// Unlike the settings fixture, this one sets up inside show(), because each test picks a window
// width and the dialog must be laid out for it from the start. show() has to come first in a test:
// `dialog` is null until then.
class RatingDialogQml : public ::testing::Test {
protected:
    void show(int width)
    {
        ASSERT_TRUE(server.start());
        signIn(h, server);
        h.view->resize(width, 900);
        // The handler writes the rating into the root item's objectName, where C++ can still read
        // it after the dialog has been destroyed: a rating of 4 leaves "finished4".
        ASSERT_TRUE(showScene(h,
            "Item { id: scene; SessionEndedDialog { id: d; title: \"How did your focus session go?\";"
            " sessionId: \"f-42\"; onFinished: (rating) => scene.objectName = \"finished\" + rating } " OPEN_LATER " }",
            true));
        dialog = waitForOpened(h, "sessionEndedDialog");
        ASSERT_TRUE(dialog);
    }
    QQuickItem *item(const char *name) const { return findItem(h.view->contentItem(), name); }

    test::FakeHttpServer server;
    QmlHarness h;
    QPointer<QObject> dialog;
};

// Send waits for a rating; a failed call still thanks the user, and Close
// ends the dialog with the rating.
TEST_F(RatingDialogQml, ARatingIsSentAndTheFailedCallStillThanks)
{
    show(1280);
    QQuickItem *send = item("sendRatingButton");
    ASSERT_TRUE(send);
    // Before a choice the button is disabled and the hint is visible; picking a tile swaps both.
    EXPECT_FALSE(send->isEnabled());
    EXPECT_TRUE(item("selectRatingHint")->isVisible());
    EXPECT_EQ(item("ratingTile1")->width(), 72);
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("ratingTile1"));

    clickItem(*h.view, item("ratingTile4"));
    EXPECT_TRUE(send->isEnabled());
    EXPECT_FALSE(item("selectRatingHint")->isVisible());
    QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(dialog && dialog->property("opened").toBool()) << "a click outside does not close it";

    clickItem(*h.view, send);
    // The view counts as shown only at full opacity, when its fade has ended; the focus is checked
    // and Return is sent after that.
    ASSERT_TRUE(waitUntil([&] { return item("thankYouView")->isVisible() && item("thankYouView")->opacity() == 1; }));
    EXPECT_EQ(item("resultLine")->property("text").toString(), "We are happy you had a great experience!");
    ASSERT_EQ(focusedName(*h.view), QStringLiteral("closeRatingButton"));
    QTest::keyClick(h.view.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(h.view->rootObject()->objectName(), QStringLiteral("finished4"));
    expectNoProblems(h);
}

// A key still held from the screen before (the hold that ended the session)
// reaches the dialog as repeats and a release, which choose nothing; a fresh
// press does.
TEST_F(RatingDialogQml, AKeyHeldWhileItOpensChoosesNothing)
{
    show(1280);
    ASSERT_EQ(focusedName(*h.view), QStringLiteral("ratingTile1"));
    auto *rating = dialog->property("controller").value<SessionRatingController *>();
    // The events are built by hand because QTest::keyClick() can't mark a key as auto-repeated.
    // sendEvent() delivers them before it returns, so the rating can be read immediately.
    const auto send = [&](QEvent::Type type, Qt::Key key, bool autoRepeat) {
        QKeyEvent event(
            type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"), autoRepeat);
        QCoreApplication::sendEvent(h.view.get(), &event);
    };
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        for (int i = 0; i < 3; ++i) {
            // A held key arrives as pairs of release and press, both flagged as repeats. The
            // unflagged release after the loop is the finger leaving the key, and that must not
            // choose a rating either.
            send(QEvent::KeyRelease, key, true);
            send(QEvent::KeyPress, key, true);
        }
        send(QEvent::KeyRelease, key, false);
        EXPECT_EQ(rating->selectedRating(), 0) << key;
    }
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("ratingTile1"));
    // The focus hasn't moved, so a complete new press and release on the first tile selects rating
    // 1. This shows that the earlier keys were ignored and the tile wasn't just dead.
    QTest::keyClick(h.view.get(), Qt::Key_Space);
    EXPECT_EQ(rating->selectedRating(), 1);
    expectNoProblems(h);
}

TEST_F(RatingDialogQml, ANarrowDialogShowsCompactTilesEightApart)
{
    show(420);
    QQuickItem *first = item("ratingTile1");
    QQuickItem *second = item("ratingTile2");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->width(), 60);
    // The left edges are compared in scene coordinates: a tile 60 wide plus a gap of 8 puts them
    // 68 apart. In the 1280 window the same tile is 72 wide.
    EXPECT_EQ(second->mapToScene({0, 0}).x() - first->mapToScene({0, 0}).x(), 60 + 8);
    // The keyboard picks a rating as well: Space on the focused tile.
    QTest::keyClick(h.view.get(), Qt::Key_Tab);
    QTest::keyClick(h.view.get(), Qt::Key_Space);
    EXPECT_EQ(dialog->property("controller").value<SessionRatingController *>()->selectedRating(), 2);
    expectNoProblems(h);
}

// The home page's prompts: after the set-up check, "Saving session…", then
// the rating dialog of the session that ended.
TEST(HomeStartupPromptsQml, TheSavingNoticeGivesWayToTheRatingDialog)
{
    test::FakeHttpServer server;
    ASSERT_TRUE(server.start());
    QmlHarness h;
    signIn(h, server);
    // No timer opens anything in this scene; the dialogs appear because run() is called below.
    ASSERT_TRUE(showScene(h, "Item { HomeStartupPrompts { routeArguments: ({ pendingRateSessionId: \"f-9\" }) } }"));
    auto *checks = findNamed<HomeStartupChecks>(h.view->rootObject(), "homeStartupChecks");
    ASSERT_TRUE(checks);
    // With fake timers the notice doesn't run out by itself, so the test can first see it open and
    // then end it at a chosen moment.
    test::FakeSingleShotTimers timers;
    // The timer, the print function and the status reader are all replaced before run(), which
    // uses them. The reader's task is already complete, and its status with three true flags lets
    // the run go on to the prompts.
    checks->setTimer(timers.timer());
    checks->setPrint([](const QString &) {});
    checks->setStatusReader([] { return Task<setup::SetupStatus>::ready(setup::SetupStatus(true, true, true)); });
    checks->run();
    QPointer<QObject> saving = waitForOpened(h, "savingSessionDialog");
    ASSERT_TRUE(saving);
    // Firing the timer for this duration stands for the notice's time running out; the saving
    // dialog must be destroyed before the rating dialog is looked for.
    timers.fire(HomeStartupChecks::kSavingNoticeTime);
    ASSERT_TRUE(waitUntil([&] { return saving.isNull(); }));
    QObject *rating = waitForOpened(h, "sessionEndedDialog");
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->property("title").toString(), QStringLiteral("How did your focus session go?"));
    // The id comes from the scene's route arguments and must reach the dialog unchanged.
    EXPECT_EQ(rating->property("sessionId").toString(), QStringLiteral("f-9"));
    QTest::keyClick(h.view.get(), Qt::Key_Escape);
    // Esc has to be noticed by the checks object too, which goes back to NoDialog, and not only by
    // the popup.
    EXPECT_TRUE(waitUntil([&] { return checks->dialog() == HomeStartupChecks::Dialog::NoDialog; }));
    expectNoProblems(h);
}

} // namespace
} // namespace twk::sessions
