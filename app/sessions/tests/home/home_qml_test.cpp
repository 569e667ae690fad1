/*
 * Runs the app's home page in a real window and checks it as a user meets it, by keys, clicks and
 * the text of named items. The fixture signs in against a local HTTP server whose answers come
 * from answer(), which makes up pages of templates from `total`, and it points the daemon link at
 * a fake that records frames. A test sets `total` before show(), then waits on conditions with
 * waitUntil, because requests, animations and dialogs finish over the event loop. Teardown fails a
 * test for which the harness has collected problems.
 */
#include "app_entry.h"
#include "channels/extensions_channel.h"
#include "channels/method_channel.h"
#include "channels/updater_channel.h"
#include "root/root_provider_scope.h"
#include "sessions_routes.h"
#include "start/active_session_arguments.h"
#include "support/fake_daemon.h"
#include "support/fake_http_server.h"
#include "support/pixel_checks.h"
#include "support/qml_harness.h"
#include "support/set_up_host.h"
#include "support/test_support.h"
#include "templates/session_history.h"
#include "templates/template_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QQuickItemGrabResult>
#include <QTest>

namespace twk::sessions {
namespace {

using twk::test::clickItem;
using twk::test::FakeHttpServer;
using twk::test::findItem;
using twk::test::findNamed;
using twk::test::focusedName;
using twk::test::QmlHarness;
using twk::test::waitUntil;

// App's root on the home route, signed in against a fake backend that holds
// `total` templates, and a fake daemon for the starts.
class HomeQmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to listen before the harness is built, because the configuration below
        // reads baseUrl() from it. A failed ASSERT in SetUp skips the test body but still runs
        // TearDown, where `h` may be null.
        ASSERT_TRUE(server.start());
        server.setHandler([this](const FakeHttpServer::Request &r) { return answer(r); });
        h = std::make_unique<QmlHarness>([this](AppConfig &config) {
            config.apiBaseUrl = server.baseUrl();
            config.sessionBaseUrl = server.baseUrl();
            config.daemonUrl = daemon.url();
            config.preferencesPath = prefs.filePath("preferences.ini");
        });
        auto *auth = h->scope->container()->auth();
        // answer() accepts any credentials at /auth/login. Signing in finishes over the event
        // loop, so the wait below has to pass before the home route is pushed.
        auth->signIn("me@example.com", "secret");
        ASSERT_TRUE(waitUntil([auth] { return auth->isAuthenticated(); }));
        // The host's updater: no update.
        channels::ChannelMessenger::of(h->view->engine())
            ->setMethodCallHandler(
                channels::UpdaterChannel::kName, [](const channels::MethodCall &, channels::ChannelReply reply) {
                    // The handler doesn't look at the method, so whatever is asked on this channel
                    // gets the same `false`.
                    reply.send(channels::ChannelResult::success(false));
                });
        // The machine is set up; the host's proxy starts and stops as asked.
        twk::test::answerAsSetUpHost(channels::ChannelMessenger::of(h->view->engine()));
        h->scope->navigator()->pushNamed(SessionsRoutes::kHome);
    }
    void TearDown() override
    {
        if (h) {
            // EXPECT and not ASSERT: an ASSERT would return here and leave out the reset below.
            EXPECT_TRUE(h->problems().isEmpty()) << h->problems().join('\n').toStdString();
        }
        // The harness goes first, while the server, the daemon and the preferences folder are
        // still there for the calls its disposal makes.
        h.reset();
    }

    // Tries its branches in order: login, a page of templates, any DELETE or PATCH, then 404. It
    // runs for each request and reads `total` and `deleteDelayMs` at that moment, so a test can
    // change them between requests.
    FakeHttpServer::Response answer(const FakeHttpServer::Request &r)
    {
        if (r.path == "/auth/login")
            return FakeHttpServer::json(200, R"({"message":"ok"})", {{"twktoken", "session-token"}});
        if (r.method == "GET" && r.path.startsWith("/focus-session-templates?")) {
            // Takes the text between "page=" and the next '&', so "?page=1&x=2" gives 1. Without
            // "page=" the text cut out is no number, and toInt() makes it page 0.
            const int page = r.path.mid(r.path.indexOf("page=") + 5).split('&').value(0).toInt();
            QByteArray body = "[";
            // Pages hold 20 templates and count from 0. With 25 in total, page 0 has t0 to t19,
            // page 1 has t20 to t24, and page 2 is an empty array.
            for (int i = page * 20; i < std::min(total, page * 20 + 20); ++i) {
                // Each template started 7 hours before the one ahead of it: t0 now, t1 7 hours
                // ago, t2 14 hours ago. The list is therefore ordered from the latest start to the
                // oldest.
                const qint64 started = QDateTime::currentMSecsSinceEpoch() - qint64(i) * 3'600'000 * 7;
                // The last argument is the duration in minutes: 25 for t0, 30 for t1, 35 for t2.
                // The tests below expect these numbers, so a change to the formula has to be
                // carried over to them.
                body += (i > page * 20 ? "," : "") + test::templateJson("t" + QString::number(i), started, 25 + 5 * i);
            }
            return FakeHttpServer::json(200, body + "]");
        }
        if (r.method == "DELETE" || r.method == "PATCH") {
            // Deletes and changes succeed for any path and leave no trace here: a later list
            // request would still return the same templates with the same durations.
            FakeHttpServer::Response ok = FakeHttpServer::json(200, "{}");
            // Only deletes can be slowed down; a PATCH is answered without delay.
            ok.delayMs = r.method == "DELETE" ? deleteDelayMs : 0;
            return ok;
        }
        return FakeHttpServer::json(404, "{}");
    }

    bool show() { return h->showActive(app::mainQmlUrl()); }
    // Searches the window anew on each call and gives null when nothing has that name. The wait
    // conditions call it again on each pass, because items appear and go while the page loads.
    QQuickItem *item(const char *name) { return findItem(h->view->contentItem(), name); }
    // A control of the card of `id`, once the card is laid out where it can be clicked.
    QQuickItem *onCard(const QString &id, const char *name)
    {
        // Kept in a local variable, because constData() points into it and has to stay valid
        // during the lookup.
        const QByteArray card = ("card_" + id).toLatin1();
        QQuickItem *c = item(card.constData());
        // The search starts from the card, since the controls have the same names on every card.
        // Null means that either the card or the control is not there yet.
        return c ? findItem(c, name) : nullptr;
    }
    // True once the history view and its parent have both faded in. Both are checked because an
    // item's own opacity does not include that of its parent. Tests wait for it before they click,
    // so that the click doesn't meet a page still in transition.
    bool settled()
    {
        auto *view = item("historyView");
        return view && view->opacity() > 0.99 && view->parentItem() && view->parentItem()->opacity() > 0.99;
    }

    FakeHttpServer server;
    twk::test::FakeDaemon daemon;
    // gtest builds a new fixture for each test, so each has its own folder and preferences saved
    // by one cannot reach the next.
    QTemporaryDir prefs;
    std::unique_ptr<QmlHarness> h;
    // More than one page of 20, so the list has a second page of 5 to fetch.
    int total = 25;
    int deleteDelayMs = 0;
};

TEST_F(HomeQmlTest, WithoutTemplatesTheEmptyPageOffersStart)
{
    // Makes page 0 an empty array. It has to be set before show(), or the page could already have
    // asked for the default 25.
    total = 0;
    ASSERT_TRUE(show());
    ASSERT_TRUE(waitUntil([this] { return item("emptyStartButton") && item("emptyStartButton")->isVisible(); }));
    auto *orb = item("emptyOrb");
    ASSERT_TRUE(orb);
    EXPECT_FALSE(orb->property("emphasis").toBool());
    EXPECT_DOUBLE_EQ(orb->property("speedFactor").toDouble(), 0.15);
    // The keyboard reaches "Start", and Enter opens the wizard over the page.
    // The header bar's actions come first.
    for (int i = 0; i < 12 && focusedName(*h->view) != QLatin1String("emptyStartButton"); ++i)
        QTest::keyClick(h->view.get(), Qt::Key_Tab);
    // The loop gives up after 12 Tabs, so this line decides whether the button was reached, and on
    // failure it prints the name that has the focus instead.
    ASSERT_EQ(focusedName(*h->view), QStringLiteral("emptyStartButton"));
    QTest::keyClick(h->view.get(), Qt::Key_Return);
    auto *nav = h->scope->navigator();
    ASSERT_TRUE(waitUntil([nav] { return nav->currentRoute() == SessionsRoutes::kNewSession; }));
    // Both names are expected: the wizard is pushed on top and the home route stays beneath it.
    EXPECT_EQ(nav->routeNames(), (QStringList {SessionsRoutes::kHome, SessionsRoutes::kNewSession}));
}

TEST_F(HomeQmlTest, CardsPageAsTheListScrollsToItsEnd)
{
    ASSERT_TRUE(show());
    ASSERT_TRUE(waitUntil([this] { return onCard("t0", "cardTitle") != nullptr; }));
    auto *list = item("historyList");
    ASSERT_TRUE(list);
    EXPECT_EQ(findItem(onCard("t0", "cardTitle"), "cardTitle")->property("text").toString(), "Intent t0");
    EXPECT_EQ(onCard("t1", "cardDuration")->property("text").toString(), QStringLiteral("30 min"));
    EXPECT_EQ(
        onCard("t1", "cardLastStarted")->property("text").toString(), QStringLiteral("Last started: 7 hours ago"));
    // Only page 0 has been fetched so far, 20 of the 25.
    EXPECT_EQ(list->property("count").toInt(), 20);
    ASSERT_TRUE(waitUntil([this] { return settled(); }));
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(waitUntil([list] { return list->property("count").toInt() == 25; }));
    // The five new cards moved the end of the list further down, so it has to be scrolled there
    // again before the footer comes into view.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(waitUntil([this] { return item("historyFooterText") && item("historyFooterText")->isVisible(); }));
    EXPECT_EQ(item("historyFooterText")->property("text").toString(), QStringLiteral("That's everything"));
}

TEST_F(HomeQmlTest, ACardsStartRunsTheStartFlow)
{
    ASSERT_TRUE(show());
    ASSERT_TRUE(waitUntil([this] { return onCard("t2", "cardStartButton") && settled(); }));
    clickItem(*h->view, onCard("t2", "cardStartButton"));
    auto *nav = h->scope->navigator();
    ASSERT_TRUE(waitUntil([nav] { return nav->currentRoute() == SessionsRoutes::kActiveSession; }))
        << h->problems().join('\n').toStdString();
    // A single name: the home route is no longer in the stack once the session is active.
    EXPECT_EQ(nav->routeNames(), QStringList {SessionsRoutes::kActiveSession});
    const auto args = ActiveSessionArguments::fromRoute(nav->stack().last().arguments);
    EXPECT_EQ(args.templateId, QStringLiteral("t2"));
    // t2 was made with 25 + 5 * 2 = 35 minutes.
    EXPECT_EQ(args.remaining, std::chrono::minutes(35));
    // The frame travels over a socket and may arrive after the route has changed, so it gets a
    // wait of its own.
    ASSERT_TRUE(waitUntil([this] { return !daemon.frames.isEmpty(); }));
    EXPECT_TRUE(daemon.frames.last().contains(R"("focusSessionTemplate":"t2")")) << daemon.frames.last().toStdString();
}

// A machine where nothing would filter a session (no redirecting daemon, no
// GNOME proxy settings): the start goes through the set-up wizard and ends in
// the set-up dialog that says why; no proxy start and no START.
TEST_F(HomeQmlTest, AStartThatNothingWouldFilterIsRefusedWithTheReason)
{
    ASSERT_TRUE(show());
    ASSERT_TRUE(waitUntil([this] { return onCard("t2", "cardStartButton") && settled(); }));
    // Since the page opened the daemon found it cannot redirect, and there is
    // no gsettings. The handler outlives this body: the wizard's disposal
    // calls the host at teardown.
    auto calls = std::make_shared<QStringList>();
    // The lambda holds its own copy of the shared pointer, so the list lives as long as the
    // handler does.
    channels::ChannelMessenger::of(h->view->engine())
        ->setMethodCallHandler(channels::ExtensionsChannel::kName,
            [calls](const channels::MethodCall &call, channels::ChannelReply reply) {
                *calls << call.method;
                // The certificate and the daemon are reported as fine, which leaves the capture
                // mechanism as what is lacking. The reason given here is the text the dialog has
                // to repeat at the end.
                if (call.method == QLatin1String("checkSetupStatus"))
                    return reply.success(QVariantMap {{"networkExtensionEnabled", false}, {"rootCAInstalled", true},
                        {"daemonEnabled", true}, {"captureMechanism", "none"},
                        {"captureMechanismReason", "No redirector, no gsettings."}});
                if (call.method == QLatin1String("systemExtensionState"))
                    return reply.success(QStringLiteral("notInstalled"));
                // Everything else succeeds, so a "startProxy" absent from `calls` means it was not
                // asked for, not that it failed.
                reply.success(true);
            });
    clickItem(*h->view, onCard("t2", "cardStartButton"));
    auto *nav = h->scope->navigator();
    ASSERT_TRUE(waitUntil([nav] { return nav->currentRoute() == QLatin1String("/setup"); }))
        << h->problems().join('\n').toStdString();

    // The user leaves the wizard with the proxy steps undone.
    QObject *wizard = nullptr;
    // The controller is looked up again on each pass, because it may not exist yet when the route
    // changes. finish is called only after `ready` is true.
    ASSERT_TRUE(waitUntil([&] {
        wizard = findNamed<QObject>(h->view->rootObject(), "setupWizardController");
        return wizard && wizard->property("ready").toBool();
    }));
    // Called on the controller itself and not through a button. With steps undone it leads to the
    // exit dialog awaited next, not straight out of the wizard.
    QMetaObject::invokeMethod(wizard, "finish");
    ASSERT_TRUE(waitUntil([this] {
        auto *dialog = findNamed<QObject>(h->view->contentItem(), "exitSetupDialog");
        return dialog && dialog->property("opened").toBool();
    }));
    clickItem(*h->view, item("exitSetupExitButton"));

    QObject *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = findNamed<QObject>(h->view->contentItem(), "setupRequiredDialog");
        return dialog && dialog->property("opened").toBool();
    })) << h->problems().join('\n').toStdString();
    // The first sentence is the captureMechanismReason from the handler above; the second is the
    // app's own.
    EXPECT_EQ(item("setupRequiredReason")->property("text").toString(),
        QStringLiteral("No redirector, no gsettings. A session would filter nothing, so none can start."));
    EXPECT_EQ(nav->currentRoute(), SessionsRoutes::kHome);
    EXPECT_FALSE(calls->contains("startProxy"));
    EXPECT_TRUE(daemon.frames.isEmpty());
    // Closed, it is deleted.
    const QPointer<QObject> shown = dialog;
    clickItem(*h->view, item("setupRequiredGotIt"));
    // A QPointer becomes null when its object is destroyed, so the condition can be checked after
    // the deletion, where the plain `dialog` pointer would dangle. A dialog that is hidden but not
    // yet deleted also ends the wait.
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->property("visible").toBool(); }));
}

// From the keyboard alone: the card's menu, "Delete", the confirmation; the
// card plays its removal and goes.
TEST_F(HomeQmlTest, DeletingFromTheKeyboardRemovesTheCard)
{
    ASSERT_TRUE(show());
    ASSERT_TRUE(waitUntil([this] { return onCard("t0", "cardMenuButton") && settled(); }));
    // Notes the name and class of the focused item after each Tab. The list is printed if the menu
    // button is not reached within 6, to show where the focus went instead.
    QStringList seen;
    for (int i = 0; i < 6 && focusedName(*h->view) != QLatin1String("cardMenuButton"); ++i) {
        QTest::keyClick(h->view.get(), Qt::Key_Tab);
        QQuickItem *f = h->view->activeFocusItem();
        seen << focusedName(*h->view) + "/" + (f ? f->metaObject()->className() : "none");
    }
    ASSERT_EQ(focusedName(*h->view), QStringLiteral("cardMenuButton")) << seen.join(' ').toStdString();
    ASSERT_EQ(focusedName(*h->view), QStringLiteral("cardMenuButton"));
    QTest::keyClick(h->view.get(), Qt::Key_Space);
    // The menu is found below its button, not in the window's item tree, hence the search by
    // QObject from the button.
    QPointer<QObject> menu = findNamed<QObject>(onCard("t0", "cardMenuButton"), "cardMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    // Two Downs and Return choose the entry that opens the delete dialog. The count depends on the
    // order of the menu's entries, so a new entry above it changes the keys needed here and in the
    // second round.
    QTest::keyClick(h->view.get(), Qt::Key_Down);
    QTest::keyClick(h->view.get(), Qt::Key_Down);
    QTest::keyClick(h->view.get(), Qt::Key_Return);

    QPointer<QObject> dialog;
    ASSERT_TRUE(waitUntil([&] {
        dialog = findNamed<QObject>(h->view->rootObject(), "deleteSessionDialog");
        return dialog && dialog->property("opened").toBool();
    }));
    auto *text = findNamed<QQuickItem>(dialog, "deleteSessionText");
    EXPECT_EQ(text->property("text").toString(),
        QStringLiteral("Are you sure you want to delete this focus intent?\n\n\"Intent t0\""));
    // Esc closes it; nothing is sent.
    QTest::keyClick(h->view.get(), Qt::Key_Escape);
    // Waits for the object to be destroyed, not just hidden; otherwise the second round could find
    // this dialog under the same name.
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    // The focus has to be back on the button, because the Return below goes to whatever has it.
    EXPECT_EQ(focusedName(*h->view), QStringLiteral("cardMenuButton"));

    // Space opened the menu the first time and Return does now, so both keys are tried.
    QTest::keyClick(h->view.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    QTest::keyClick(h->view.get(), Qt::Key_Down);
    QTest::keyClick(h->view.get(), Qt::Key_Down);
    QTest::keyClick(h->view.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        dialog = findNamed<QObject>(h->view->rootObject(), "deleteSessionDialog");
        return dialog && dialog->property("opened").toBool();
    }));
    // The dialog opens with the focus elsewhere; exactly one Tab takes it to the confirming
    // button.
    QTest::keyClick(h->view.get(), Qt::Key_Tab);
    ASSERT_EQ(focusedName(*h->view), QStringLiteral("deleteConfirmButton"));
    QTest::keyClick(h->view.get(), Qt::Key_Return);
    // The lookup gives null only once the card itself is gone, after its removal has played.
    // answer() still makes up t0, so the card goes because the page removed it, not because a new
    // list came without it.
    ASSERT_TRUE(waitUntil([this] { return item("card_t0") == nullptr; })) << h->problems().join('\n').toStdString();
    EXPECT_TRUE(item("card_t1"));
}

TEST_F(HomeQmlTest, ASavedDurationReachesTheCardWithAToast)
{
    ASSERT_TRUE(show());
    ASSERT_TRUE(waitUntil([this] { return onCard("t1", "cardMenuButton") && settled(); }));
    clickItem(*h->view, onCard("t1", "cardMenuButton"));
    QPointer<QObject> menu = findNamed<QObject>(onCard("t1", "cardMenuButton"), "cardMenu");
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    auto *edit = findNamed<QQuickItem>(menu, "menuEditDuration");
    // An entry can exist before the menu has laid it out. The click is aimed at the item's place
    // and size, so it waits for a height above 0.
    ASSERT_TRUE(waitUntil([&] { return edit && edit->isVisible() && edit->height() > 0; }));
    clickItem(*h->view, edit);

    QPointer<QObject> dialog;
    ASSERT_TRUE(waitUntil([&] {
        dialog = findNamed<QObject>(h->view->rootObject(), "editDurationDialog");
        return dialog && dialog->property("opened").toBool();
    }));
    // A 30-minute template opens the picker at 00:30.
    auto *hours = findNamed<QQuickItem>(dialog, "durationHoursInput");
    auto *minutes = findNamed<QQuickItem>(dialog, "durationMinutesInput");
    ASSERT_TRUE(hours && minutes);
    EXPECT_EQ(hours->property("text").toString(), QStringLiteral("00"));
    EXPECT_EQ(minutes->property("text").toString(), QStringLiteral("30"));
    auto *save = findNamed<QQuickItem>(dialog, "editSaveButton");
    auto *warning = findNamed<QQuickItem>(dialog, "editDurationWarning");
    EXPECT_FALSE(warning->isVisible());
    // 00:00 warns and cannot be saved; "No limit" can.
    clickItem(*h->view, minutes);
    // The hours already read 00, so a single 0 typed into the minutes is expected to bring the
    // whole value to 00:00.
    QTest::keyClick(h->view.get(), Qt::Key_0);
    ASSERT_TRUE(waitUntil([&] { return warning->isVisible(); }));
    EXPECT_FALSE(save->isEnabled());
    clickItem(*h->view, findNamed<QQuickItem>(dialog, "durationNoLimit"));
    ASSERT_TRUE(waitUntil([&] { return save->isEnabled(); }));
    EXPECT_FALSE(warning->isVisible());
    clickItem(*h->view, save);
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    ASSERT_TRUE(waitUntil([this] { return item("successToast") != nullptr; }));
    EXPECT_EQ(item("successToast")->property("message").toString(), QStringLiteral("Duration updated successfully!"));
    // A PATCH is answered with an empty object and the made-up list would still give t1 30
    // minutes, so the new text comes from what the app saved, not from a server reply.
    EXPECT_EQ(onCard("t1", "cardDuration")->property("text").toString(), QStringLiteral("No time limit"));
}

// "Start" is drawn on the orb's fill, which no palette pairing covers: the
// pixels behind the word hold large text's 3:1 in both themes.
TEST_F(HomeQmlTest, StartStandsOutFromTheOrb)
{
    total = 0;
    ASSERT_TRUE(show());
    for (bool dark : {false, true}) {
        ASSERT_TRUE(twk::test::setDarkTheme(*h->view->engine(), dark));
        QQuickItem *word = nullptr;
        // The word is looked up again for each theme and has to be fully faded in, since the check
        // reads pixels from the window and a half-shown page would give mixed colours.
        ASSERT_TRUE(waitUntil([&] {
            word = item("emptyStartWord");
            return word && twk::test::shownOpacity(word) > 0.99;
        }));
        // EXPECT lets the loop go on, so a failure in the light theme does not hide the result for
        // the dark one.
        EXPECT_GE(twk::test::lowestContrastBehind(*h->view, word), 3.0) << (dark ? "dark" : "light");
    }
}

// Screenshots for a person to look at, written when TWK_SHOTS_DIR names a
// folder: the empty page and 25 templates paged to the second page, at the
// size the test is run with (TWK_SHOT_SIZE, "1440x900" by default).
TEST_F(HomeQmlTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("TWK_SHOTS_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "TWK_SHOTS_DIR not set";
    if (!qEnvironmentVariableIsEmpty("TWK_FONTS_DIR"))
        app::loadFonts(qEnvironmentVariable("TWK_FONTS_DIR"));
    // "1440x900" splits into 1440 and 900. A value without an 'x' leaves the height empty, which
    // toInt() turns into 0.
    const QStringList size = qEnvironmentVariable("TWK_SHOT_SIZE", "1440x900").split('x');
    const QString tag = qEnvironmentVariable("TWK_SHOT_TAG", "shot");
    QDir().mkpath(dir);
    h->view->resize(size.value(0).toInt(), size.value(1).toInt());
    auto grab = [&](const QString &name) {
        // Parks the pointer near the bottom left corner, so that no control is drawn as hovered
        // because of an earlier click.
        QTest::mouseMove(h->view.get(), QPoint(4, h->view->height() - 4));
        // The condition never holds, so this just runs the event loop for 900 ms; the result is
        // ignored on purpose.
        waitUntil([] { return false; }, 900); // let entrances and fades finish before the picture
        h->view->grabWindow().save(dir + "/" + tag + "-" + name + ".png");
    };
    total = 0;
    ASSERT_TRUE(show());
    ASSERT_TRUE(waitUntil([this] { return item("emptyStartButton") != nullptr; }));
    grab("empty");
    total = 25;
    // Changing `total` affects only later requests, so the history is invalidated to have it
    // fetched again.
    h->scope->container()->invalidate<SessionHistoryNotifier>();
    // Carries out pending deleteLater() calls now, so that objects dropped by the invalidation are
    // gone before the lookups below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitUntil([this] { return onCard("t0", "cardTitle") && settled(); }));
    grab("cards");
    auto *list = item("historyList");
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(waitUntil([list] { return list->property("count").toInt() == 25; }));
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    grab("cards-end");

    // The dialogs, and a card while its delete is in flight.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    ASSERT_TRUE(waitUntil([this] { return onCard("t1", "cardMenuButton") != nullptr; }));
    // Returns void, as ASSERT_TRUE requires of the function it is used in.
    const auto chooseFromMenu = [&](const char *entry) {
        clickItem(*h->view, onCard("t1", "cardMenuButton"));
        QObject *menu = findNamed<QObject>(onCard("t1", "cardMenuButton"), "cardMenu");
        ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
        auto *choice = findNamed<QQuickItem>(menu, entry);
        ASSERT_TRUE(waitUntil([&] { return choice->height() > 0; }));
        // Lets the menu run for another 300 ms, so that the entry has stopped moving when the
        // click is aimed at it.
        waitUntil([] { return false; }, 300);
        clickItem(*h->view, choice);
    };
    chooseFromMenu("menuEditDuration");
    grab("edit-dialog");
    QTest::keyClick(h->view.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return !findNamed<QObject>(h->view->rootObject(), "editDurationDialog"); }));
    chooseFromMenu("menuDelete");
    grab("delete-dialog");
    // Set just before the confirmation, so that only this delete is slow. grab() waits 900 ms
    // before its picture, well within the 5000 ms, so the card is caught while the answer is still
    // due.
    deleteDelayMs = 5000;
    clickItem(*h->view, findNamed<QQuickItem>(h->view->rootObject(), "deleteConfirmButton"));
    grab("deleting");
}

} // namespace
} // namespace twk::sessions
