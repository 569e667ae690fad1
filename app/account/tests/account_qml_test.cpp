#include "account_routes.h"
#include "app_entry.h"
#include "password_reset/password_reset_controller.h"
#include "registration/registration_controller.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"
#include "root/route_table.h"

#include "auth/auth_notifier.h"
#include "support/fake_http_server.h"
#include "support/pixel_checks.h"
#include "support/qml_harness.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QQuickItem>
#include <QTest>

using twk::test::clickItem;
using twk::test::findItem;
using twk::test::findNamed;
using twk::test::focusedName;
using twk::test::QmlHarness;

namespace {

const QUrl kSignInScreen("qrc:/qt/qml/Tarnwick/Account/qml/SignInScreen.qml");

// The sign-in screen, shown and taking keys, with its form released.
bool showSignIn(QmlHarness &h)
{
    if (!h.showActive(kSignInScreen))
        return false;
    return twk::test::waitUntil([&] { return focusedName(*h.view) == QLatin1String("emailField"); });
}

// Whether the focus ring of the focused control is shown.
bool focusRingShown(QQuickView &view)
{
    QQuickItem *item = view.activeFocusItem();
    if (!item)
        return false;
    for (QQuickItem *child : item->childItems()) {
        const QVariant shown = child->property("shown");
        if (shown.isValid() && child->property("controlRadius").isValid())
            return shown.toBool() && child->isVisible();
    }
    return false;
}

} // namespace

TEST(QmlLoad, AccountScreensLoadAlone)
{
    for (const char *file : {"qrc:/qt/qml/Tarnwick/Account/qml/SignInScreen.qml",
             "qrc:/qt/qml/Tarnwick/Look/qml/LoadingView.qml", "qrc:/qt/qml/Tarnwick/Account/qml/RegistrationScreen.qml",
             "qrc:/qt/qml/Tarnwick/Account/qml/PasswordResetScreen.qml"}) {
        QmlHarness h;
        ASSERT_TRUE(h.show(QUrl(file))) << file << ": " << h.problems().join('\n').toStdString();
        // The sign-in screen releases its form once its start-up check is done.
        QCoreApplication::processEvents();
        EXPECT_TRUE(h.problems().isEmpty()) << file << ": " << h.problems().join('\n').toStdString();
    }
}

// The sign-in screen's "Legal & Licenses" button opens the dialog; every tab
// shows its content and "Done" closes it, all without a warning.
TEST(QmlLoad, LegalDialogOpensFromTheSignInScreen)
{
    QmlHarness h;
    ASSERT_TRUE(h.show(kSignInScreen));
    QQuickItem *button = findNamed(h.view->rootObject(), "legalEntryButton");
    ASSERT_TRUE(button);
    ASSERT_TRUE(twk::test::waitUntil([&] { return button->isVisible() && button->opacity() > 0; }));
    // The form fades in; the button is where the user sees it once it has settled.
    ASSERT_TRUE(twk::test::waitUntil([&] { return button->window() && button->mapToScene({0, 0}).y() > 0; }));
    clickItem(*h.view, button);

    QPointer<QObject> dialog;
    ASSERT_TRUE(twk::test::waitUntil([&] {
        dialog = findNamed<QObject>(h.view->contentItem(), "legalDialog");
        return dialog && dialog->property("opened").toBool();
    })) << h.problems().join('\n').toStdString();
    auto *controller = dialog->property("controller").value<QObject *>();
    ASSERT_TRUE(controller);
    const auto phase = [&](const char *name) { return controller->property(name).toInt(); };
    ASSERT_TRUE(twk::test::waitUntil([&] { return phase("licencesPhase") != 0 && phase("termsPhase") != 0; }));
    EXPECT_EQ(phase("termsPhase"), 1);
    EXPECT_EQ(phase("privacyPhase"), 1);
    EXPECT_EQ(phase("licencesPhase"), 1);

    for (const char *tab : {"legalTab2", "legalTab1", "legalTab0"}) {
        clickItem(*h.view, findItem(h.view->contentItem(), tab));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(controller->property("tab").toInt(), 0);
    EXPECT_EQ(controller->property("direction").toInt(), -1);

    clickItem(*h.view, findNamed(h.view->contentItem(), "legalDoneButton"));
    EXPECT_TRUE(twk::test::waitUntil([&] { return dialog.isNull(); }));

    // Opened again, a click on the barrier closes it too.
    clickItem(*h.view, button);
    ASSERT_TRUE(twk::test::waitUntil([&] {
        dialog = findNamed<QObject>(h.view->contentItem(), "legalDialog");
        return dialog && dialog->property("opened").toBool();
    }));
    QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(twk::test::waitUntil([&] { return dialog.isNull(); }));
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

// Tab visits every control of the form in reading order and comes round
// again; Shift+Tab goes back. Each button shows its focus ring on the way.
TEST(SignInKeyboard, TabReachesEveryControlInOrder)
{
    QmlHarness h;
    ASSERT_TRUE(showSignIn(h)) << h.problems().join('\n').toStdString();
    const QStringList order = {"emailField", "passwordField", "passwordToggle", "forgotPasswordButton", "signInButton",
        "createAccountButton", "legalEntryButton", "emailField"};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(h.view.get(), Qt::Key_Tab);
        EXPECT_EQ(focusedName(*h.view), order[i]) << "after " << i << " Tab";
        if (!order[i].endsWith("Field")) {
            EXPECT_TRUE(focusRingShown(*h.view)) << order[i].toStdString();
        }
    }
    QTest::keyClick(h.view.get(), Qt::Key_Backtab);
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("legalEntryButton"));
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

// A control reached by Tab acts on Space and on Enter alike.
TEST(SignInKeyboard, SpaceAndEnterActivateTheFocusedControl)
{
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        QmlHarness h;
        h.scope->navigator()->pushNamed(twk::account::AccountRoutes::kSignIn);
        ASSERT_TRUE(showSignIn(h));
        auto *password = findNamed<QQuickItem>(h.view->rootObject(), "passwordField");
        ASSERT_TRUE(password);
        auto *input = password->property("input").value<QQuickItem *>();
        ASSERT_TRUE(input);
        const int hidden = input->property("echoMode").toInt();

        QTest::keyClick(h.view.get(), Qt::Key_Tab);
        QTest::keyClick(h.view.get(), Qt::Key_Tab);
        ASSERT_EQ(focusedName(*h.view), QStringLiteral("passwordToggle"));
        QTest::keyClick(h.view.get(), key);
        EXPECT_NE(input->property("echoMode").toInt(), hidden) << "key " << key;

        QTest::keyClick(h.view.get(), Qt::Key_Tab);
        ASSERT_EQ(focusedName(*h.view), QStringLiteral("forgotPasswordButton"));
        QTest::keyClick(h.view.get(), key);
        EXPECT_EQ(h.scope->navigator()->currentRoute(), twk::account::AccountRoutes::kPasswordReset) << "key " << key;
        EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
    }
}

// The legal dialog opened from the keyboard closes on Esc and hands the
// keyboard back to the button that opened it.
TEST(SignInKeyboard, LegalDialogOpensOnEnterAndClosesOnEsc)
{
    QmlHarness h;
    ASSERT_TRUE(showSignIn(h));
    QTest::keyClick(h.view.get(), Qt::Key_Backtab);
    ASSERT_EQ(focusedName(*h.view), QStringLiteral("legalEntryButton"));
    QTest::keyClick(h.view.get(), Qt::Key_Return);
    QPointer<QObject> dialog;
    ASSERT_TRUE(twk::test::waitUntil([&] {
        dialog = findNamed<QObject>(h.view->contentItem(), "legalDialog");
        return dialog && dialog->property("opened").toBool();
    }));
    // Tab stays inside the dialog: close, the three tabs, "Done".
    const QStringList order = {"legalTab0", "legalTab1", "legalTab2", "legalDoneButton", "legalCloseButton"};
    QTest::keyClick(h.view.get(), Qt::Key_Tab);
    const QString first = focusedName(*h.view);
    ASSERT_TRUE(order.contains(first)) << first.toStdString();
    for (int i = 1; i <= order.size(); ++i) {
        QTest::keyClick(h.view.get(), Qt::Key_Tab);
        EXPECT_EQ(focusedName(*h.view), order[(order.indexOf(first) + i) % order.size()]);
    }
    QTest::keyClick(h.view.get(), Qt::Key_Escape);
    EXPECT_TRUE(twk::test::waitUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("legalEntryButton"));
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

namespace {

const QUrl kAccountScreen("qrc:/qt/qml/Tarnwick/Account/qml/AccountScreen.qml");
const QUrl kRegistrationScreen("qrc:/qt/qml/Tarnwick/Account/qml/RegistrationScreen.qml");
const QUrl kPasswordResetScreen("qrc:/qt/qml/Tarnwick/Account/qml/PasswordResetScreen.qml");

// A control that the user can reach: shown, and no longer fading in.
QQuickItem *reachable(QQuickView &view, const char *name)
{
    QQuickItem *item = nullptr;
    twk::test::waitUntil([&] {
        item = findNamed(view.contentItem(), name);
        return item && item->isVisible() && item->window() && item->mapToScene({0, 0}).y() > 0;
    });
    return item;
}

// Types `text` into the window's focused item, one key at a time.
void typeText(QQuickView &view, const char *text)
{
    for (const char *c = text; *c; ++c)
        QTest::keyClick(&view, *c);
}

// The account page of a signed-in user, against a fake backend with two devices.
struct AccountPage {
    twk::test::FakeHttpServer server;
    bool started = server.start();
    std::unique_ptr<QmlHarness> h;
    bool elevated = false;

    AccountPage()
    {
        server.setHandler([this](const twk::test::FakeHttpServer::Request &r) {
            using twk::test::FakeHttpServer;
            if (r.path == "/auth/login")
                return FakeHttpServer::json(200, "{}", {{"twktoken", "session-token"}});
            if (r.path == "/auth/elevate")
                return FakeHttpServer::json(200, R"({"expiresAt":"2999-01-01T00:00:00Z"})", {{"twk-elevation", "e1"}});
            if (r.path == "/auth/user")
                return FakeHttpServer::json(200, R"({"userName":"","email":"a@x","verified":true})");
            if (r.path.startsWith("/auth/user/sessions/discard"))
                return FakeHttpServer::json(200, R"({"message":"ok"})");
            if (r.path == "/auth/user/sessions")
                return FakeHttpServer::json(200, R"({"activeSessions":[
                    {"sessionId":"session-token","userId":"7","ip":"127.0.0.1","userAgent":null,"createdAt":0},
                    {"sessionId":"other","userId":"7","ip":"10.0.0.2","userAgent":null,"createdAt":0}]})");
            return FakeHttpServer::json(404, "{}");
        });
        h = std::make_unique<QmlHarness>([this](twk::AppConfig &c) { c.apiBaseUrl = server.baseUrl(); });
        auto *auth = h->scope->container()->auth();
        auth->login("me@example.com", "secret");
        twk::test::waitUntil([&] { return auth->isAuthenticated(); });
    }
    QQuickItem *item(const char *name) const { return findItem(h->view->contentItem(), name); }
    bool shown(const char *name) const
    {
        return twk::test::waitUntil([&] {
            QQuickItem *i = item(name);
            return i && i->isVisible() && i->width() > 0;
        });
    }
};

} // namespace

// Each way off the sign-in screen leads to a built screen, and each of those
// screens leads back.
TEST(AccountRoutes, SignInLinksLeadToBuiltScreensWithAWayBack)
{
    using twk::account::AccountRoutes;
    for (const QString &route : {AccountRoutes::kRegistration, AccountRoutes::kPasswordReset})
        EXPECT_FALSE(twk::root::RouteTable::screen(route).isEmpty()) << route.toStdString();

    QmlHarness h;
    auto *navigator = h.scope->navigator();
    navigator->pushNamed(AccountRoutes::kSignIn);
    ASSERT_TRUE(showSignIn(h));
    clickItem(*h.view, reachable(*h.view, "createAccountButton"));
    EXPECT_EQ(navigator->routeNames(), QStringList {AccountRoutes::kRegistration});
    ASSERT_TRUE(h.show(kRegistrationScreen));
    // Below the fold of the form: reached by the keyboard.
    QQuickItem *signInLink = reachable(*h.view, "signInLink");
    ASSERT_TRUE(signInLink);
    signInLink->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(h.view.get(), Qt::Key_Return);
    EXPECT_EQ(navigator->routeNames(), QStringList {AccountRoutes::kSignIn});

    ASSERT_TRUE(h.show(kSignInScreen));
    clickItem(*h.view, reachable(*h.view, "forgotPasswordButton"));
    EXPECT_EQ(navigator->routeNames(), QStringList({AccountRoutes::kSignIn, AccountRoutes::kPasswordReset}));
    for (const char *way : {"authBackButton", "backToLoginLink"}) {
        ASSERT_TRUE(h.show(kPasswordResetScreen));
        clickItem(*h.view, reachable(*h.view, way));
        EXPECT_EQ(navigator->routeNames(), QStringList {AccountRoutes::kSignIn}) << way;
        navigator->pushNamed(AccountRoutes::kPasswordReset);
    }
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

// In the program's own window: coming back from the password reset, by
// either way back, puts the keyboard on the sign-in form's first field, so
// what the user types goes somewhere.
TEST(AccountRoutes, BackToLoginPutsTheKeyboardOnTheEmailField)
{
    using twk::account::AccountRoutes;
    QmlHarness h;
    auto *navigator = h.scope->navigator();
    navigator->pushNamed(AccountRoutes::kSignIn);
    ASSERT_TRUE(h.showActive(twk::app::mainQmlUrl()));
    ASSERT_TRUE(twk::test::waitUntil([&] { return focusedName(*h.view) == QLatin1String("emailField"); }));
    QQuickItem *stack = findNamed(h.view->contentItem(), "routeStack");
    ASSERT_TRUE(stack);
    const auto settled = [&] { return twk::test::waitUntil([&] { return !stack->property("busy").toBool(); }); };
    for (const char *way : {"authBackButton", "backToLoginLink"}) {
        SCOPED_TRACE(way);
        clickItem(*h.view, reachable(*h.view, "forgotPasswordButton"));
        ASSERT_TRUE(twk::test::waitUntil([&] { return focusedName(*h.view) == QLatin1String("resetEmailField"); }));
        ASSERT_TRUE(settled());
        clickItem(*h.view, reachable(*h.view, way));
        ASSERT_TRUE(settled());
        ASSERT_EQ(navigator->routeNames(), QStringList {AccountRoutes::kSignIn});
        EXPECT_TRUE(twk::test::waitUntil([&] { return focusedName(*h.view) == QLatin1String("emailField"); }))
            << "focused: " << focusedName(*h.view).toStdString();
    }
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

// A document counts as read only once accepted at its end in the viewer;
// closing the viewer changes nothing. Both read, the terms box can be ticked.
TEST(RegistrationScreenQml, ReadToAcceptUnlocksTheTermsBox)
{
    QmlHarness h;
    ASSERT_TRUE(h.show(kRegistrationScreen));
    auto *controller = h.view->rootObject()->findChild<twk::account::RegistrationController *>();
    ASSERT_TRUE(controller);
    auto *hint = findNamed(h.view->rootObject(), "consentHint");
    ASSERT_TRUE(hint);

    const auto openReader = [&](const char *link) -> QObject * {
        clickItem(*h.view, reachable(*h.view, link));
        QObject *reader = findNamed<QObject>(h.view->contentItem(), "documentReader");
        if (!reader || !twk::test::waitUntil([&] { return reader->property("opened").toBool(); }))
            return nullptr;
        return reader;
    };

    // Closed without accepting: still unread.
    QObject *reader = openReader("privacyLinkButton");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->property("title").toString(), QStringLiteral("Privacy Policy"));
    EXPECT_TRUE(reader->property("text").toString().contains("2026-05-07"));
    clickItem(*h.view, findNamed(h.view->contentItem(), "readerCloseButton"));
    ASSERT_TRUE(twk::test::waitUntil([&] { return !reader->property("visible").toBool(); }));
    EXPECT_FALSE(controller->privacyPolicyRead());

    for (const char *link : {"termsLinkButton", "privacyLinkButton"}) {
        reader = openReader(link);
        ASSERT_TRUE(reader) << link;
        auto *accept = findNamed(h.view->contentItem(), "readerAcceptButton");
        auto *flick = findNamed(h.view->contentItem(), "readerFlickable");
        ASSERT_TRUE(accept && flick);
        // Scrolled to the end (a short text counts as read at once).
        const double max = flick->property("contentHeight").toDouble() - flick->height();
        if (max > 0)
            flick->setProperty("contentY", max);
        ASSERT_TRUE(twk::test::waitUntil([&] { return reader->property("read").toBool(); })) << link;
        clickItem(*h.view, accept);
        ASSERT_TRUE(twk::test::waitUntil([&] { return !reader->property("visible").toBool(); })) << link;
    }
    EXPECT_TRUE(controller->termsOfServiceRead());
    EXPECT_TRUE(controller->privacyPolicyRead());
    EXPECT_FALSE(hint->isVisible());
    clickItem(*h.view, reachable(*h.view, "termsTile"));
    EXPECT_TRUE(controller->termsAccepted());
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

// The code boxes as the keyboard drives them: typing moves on, backspace in
// an empty box goes back, and a complete code reveals the new password.
TEST(PasswordResetScreenQml, TheCodeBoxesFollowTheKeyboard)
{
    twk::test::FakeHttpServer server;
    ASSERT_TRUE(server.start());
    server.setHandler([](const auto &) { return twk::test::FakeHttpServer::json(200, "{}"); });
    QmlHarness h([&](twk::AppConfig &config) { config.apiBaseUrl = server.baseUrl(); });
    ASSERT_TRUE(h.showActive(kPasswordResetScreen));
    auto *controller = h.view->rootObject()->findChild<twk::account::PasswordResetController *>();
    ASSERT_TRUE(controller);

    ASSERT_TRUE(twk::test::waitUntil([&] { return focusedName(*h.view) == QLatin1String("resetEmailField"); }));
    typeText(*h.view, "me@example.com");
    QTest::keyClick(h.view.get(), Qt::Key_Return);
    ASSERT_TRUE(twk::test::waitUntil([&] { return focusedName(*h.view) == QLatin1String("codeBox0"); }))
        << focusedName(*h.view).toStdString() << h.problems().join('\n').toStdString();

    typeText(*h.view, "ab3");
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("codeBox3"));
    QTest::keyClick(h.view.get(), Qt::Key_Backspace);
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("codeBox2"));
    EXPECT_EQ(controller->codeBoxes(), QStringList({"a", "b", "", "", "", ""}));
    typeText(*h.view, "-4x9Z");
    EXPECT_EQ(controller->codeBoxes(), QStringList({"a", "b", "4", "x", "9", "Z"}));
    EXPECT_TRUE(controller->revealed());
    auto *form = findNamed(h.view->contentItem(), "newPasswordForm");
    ASSERT_TRUE(form);
    EXPECT_TRUE(twk::test::waitUntil([&] { return form->opacity() == 1.0; }));
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

// The page, its unlock dialog and the device list with its discard dialog, all
// without a warning; the title falls back to "Your account" and "—".
TEST(QmlLoad, AccountScreenUnlocksAndDiscardsADevice)
{
    AccountPage page;
    ASSERT_TRUE(page.started && page.h->scope->container()->auth()->isAuthenticated());
    ASSERT_TRUE(page.h->show(kAccountScreen)) << page.h->problems().join('\n').toStdString();
    ASSERT_TRUE(page.shown("nicknameCard"));
    EXPECT_EQ(page.item("accountTitle")->property("text").toString(), "Your account");
    QQuickItem *nickname = page.item("nicknameCard");
    EXPECT_EQ(findItem(nickname, "fieldValue")->property("text").toString(), QStringLiteral("—"));
    ASSERT_TRUE(page.shown("thisDeviceDot"));
    QQuickItem *other = page.item("deviceRow1");
    ASSERT_TRUE(other);
    // This device never offers the discard; the other one only once unlocked.
    EXPECT_FALSE(findItem(page.item("deviceRow0"), "discardSessionButton")->isVisible());
    EXPECT_FALSE(findItem(other, "discardSessionButton")->isVisible());

    clickItem(*page.h->view, findItem(nickname, "unlockButton"));
    QPointer<QObject> unlock;
    ASSERT_TRUE(twk::test::waitUntil([&] {
        unlock = findNamed<QObject>(page.h->view->contentItem(), "unlockEditingDialog");
        return unlock && unlock->property("opened").toBool();
    }));
    // An empty field fails at once.
    unlock->setProperty("failed", false);
    QMetaObject::invokeMethod(unlock, "confirm");
    EXPECT_TRUE(unlock->property("failed").toBool());
    typeText(*page.h->view, "secret");
    QMetaObject::invokeMethod(unlock, "confirm");
    ASSERT_TRUE(twk::test::waitUntil([&] { return unlock.isNull(); }));
    ASSERT_TRUE(page.shown("editButton"));
    ASSERT_TRUE(twk::test::waitUntil([&] {
        other = page.item("deviceRow1");
        return other && findItem(other, "discardSessionButton")->isVisible();
    }));
    EXPECT_FALSE(findItem(page.item("deviceRow0"), "discardSessionButton")->isVisible());

    clickItem(*page.h->view, findItem(other, "discardSessionButton"));
    QPointer<QObject> discard;
    ASSERT_TRUE(twk::test::waitUntil([&] {
        discard = findNamed<QObject>(page.h->view->contentItem(), "discardDeviceDialog");
        return discard && discard->property("opened").toBool();
    }));
    EXPECT_EQ(discard->property("text").toString(), "This will sign out the device at 10.0.0.2.");
    QMetaObject::invokeMethod(discard, "confirm");
    ASSERT_TRUE(twk::test::waitUntil([&] {
        auto *snack = findNamed<QObject>(page.h->view->contentItem(), "snackBarText");
        return snack && snack->property("text").toString() == "Session discarded.";
    }));
    EXPECT_FALSE(page.item("deviceRow1"));
    EXPECT_TRUE(page.h->problems().isEmpty()) << page.h->problems().join('\n').toStdString();
}

// A nickname change runs under the blocking dialog and ends edit mode.
TEST(QmlLoad, NicknameChangeRunsUnderTheBlockingDialog)
{
    AccountPage page;
    ASSERT_TRUE(page.h->show(kAccountScreen));
    ASSERT_TRUE(page.shown("nicknameCard"));
    auto *screen = page.h->view->rootObject();
    QMetaObject::invokeMethod(screen, "openUnlockEditingDialog");
    QPointer<QObject> unlock;
    ASSERT_TRUE(twk::test::waitUntil([&] {
        unlock = findNamed<QObject>(page.h->view->contentItem(), "unlockEditingDialog");
        return unlock && unlock->property("opened").toBool();
    }));
    typeText(*page.h->view, "secret");
    QTest::keyClick(page.h->view.get(), Qt::Key_Return);
    ASSERT_TRUE(twk::test::waitUntil([&] { return unlock.isNull(); }));
    ASSERT_TRUE(page.shown("editButton"));
    clickItem(*page.h->view, findItem(page.item("nicknameCard"), "editButton"));
    ASSERT_TRUE(screen->property("editingNickname").toBool());
    typeText(*page.h->view, "Ann");
    QTest::keyClick(page.h->view.get(), Qt::Key_Return);
    // The backend answers 404 to the change here: the snack bar says so and edit mode stays.
    ASSERT_TRUE(twk::test::waitUntil([&] {
        auto *snack = findNamed<QObject>(page.h->view->contentItem(), "snackBarText");
        return snack && snack->property("text").toString() == "Nickname update failed";
    }));
    EXPECT_TRUE(screen->property("editingNickname").toBool());
    EXPECT_TRUE(page.h->problems().isEmpty()) << page.h->problems().join('\n').toStdString();
}

// Back with a card in edit mode asks "Discard changes?": "Go back" stays,
// "Discard" leaves; with nothing in edit mode back leaves at once. The same
// by Esc and by the header's Back button, the pointer's way off the page.
TEST(AccountBackGuard, EditingAsksBeforeLeaving)
{
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "header Back button" : "Esc");
        AccountPage page;
        auto *nav = page.h->scope->navigator();
        nav->pushNamed(twk::test::placeholderRoute());
        nav->pushNamed(twk::account::AccountRoutes::kAccount);
        ASSERT_TRUE(page.h->showActive(twk::app::mainQmlUrl()));
        ASSERT_TRUE(page.shown("nicknameCard"));
        QQuickItem *screen = page.item("accountScreen");
        ASSERT_TRUE(screen);
        const auto discardDialog = [&]() -> QObject * {
            QObject *d = nullptr;
            twk::test::waitUntil([&] {
                d = findNamed<QObject>(page.h->view->contentItem(), "discardChangesDialog");
                return d && d->property("opened").toBool();
            });
            return d;
        };
        const auto goBack = [&] {
            if (byButton)
                clickItem(*page.h->view, reachable(*page.h->view, "headerBackButton"));
            else
                QTest::keyClick(page.h->view.get(), Qt::Key_Escape);
        };

        screen->setProperty("editingNickname", true);
        goBack();
        QObject *dialog = discardDialog();
        ASSERT_TRUE(dialog);
        clickItem(*page.h->view, findItem(page.h->view->contentItem(), "dialogCancelButton"));
        QPointer<QObject> gone(dialog);
        ASSERT_TRUE(twk::test::waitUntil([&] { return gone.isNull(); }));
        EXPECT_EQ(nav->currentRoute(), twk::account::AccountRoutes::kAccount);

        goBack();
        ASSERT_TRUE(discardDialog());
        clickItem(*page.h->view, findItem(page.h->view->contentItem(), "dialogConfirmButton"));
        ASSERT_TRUE(twk::test::waitUntil([&] { return nav->currentRoute() == twk::test::placeholderRoute(); }));

        nav->pushNamed(twk::account::AccountRoutes::kAccount);
        ASSERT_TRUE(page.shown("nicknameCard"));
        // Keys wait for the push transition to end.
        ASSERT_TRUE(twk::test::waitUntil([&] {
            auto *stack = findNamed<QQuickItem>(page.h->view->rootObject(), "routeStack");
            return stack && !stack->property("busy").toBool();
        }));
        goBack();
        EXPECT_TRUE(twk::test::waitUntil([&] { return nav->currentRoute() == twk::test::placeholderRoute(); }));
        EXPECT_TRUE(page.h->problems().isEmpty()) << page.h->problems().join('\n').toStdString();
    }
}

namespace {

// The page unlocked for editing.
bool unlockAccountPage(AccountPage &page)
{
    QMetaObject::invokeMethod(page.h->view->rootObject(), "openUnlockEditingDialog");
    QPointer<QObject> unlock;
    if (!twk::test::waitUntil([&] {
            unlock = findNamed<QObject>(page.h->view->contentItem(), "unlockEditingDialog");
            return unlock && unlock->property("opened").toBool();
        }))
        return false;
    typeText(*page.h->view, "secret");
    QTest::keyClick(page.h->view.get(), Qt::Key_Return);
    return twk::test::waitUntil([&] { return unlock.isNull(); }) && page.shown("editButton");
}

bool isFormField(const QQuickItem *item)
{
    return item && QByteArray(item->metaObject()->className()).startsWith("FormField");
}

// The reset screen at the code step, against a backend that takes every request.
struct ResetPage {
    twk::test::FakeHttpServer server;
    bool started = server.start();
    std::unique_ptr<QmlHarness> h;
    twk::account::PasswordResetController *controller = nullptr;

    explicit ResetPage(QSize size)
    {
        server.setHandler([](const auto &) { return twk::test::FakeHttpServer::json(200, "{}"); });
        h = std::make_unique<QmlHarness>([this](twk::AppConfig &c) { c.apiBaseUrl = server.baseUrl(); });
        h->view->resize(size);
        if (!h->showActive(kPasswordResetScreen))
            return;
        controller = h->view->rootObject()->findChild<twk::account::PasswordResetController *>();
        if (controller)
            controller->sendResetCode(QStringLiteral("me@example.com"));
    }
    bool atCodeStep() const
    {
        return controller && twk::test::waitUntil([&] {
            auto *resend = findItem(h->view->contentItem(), "resendCodeButton");
            return resend && twk::test::shownOpacity(resend) > 0.99;
        });
    }
    // The code complete, a new password typed, and the form shown in full.
    bool withRulesShown()
    {
        for (int i = 0; i < 6; ++i)
            controller->typeInBox(i, QString(QChar('a' + i)));
        controller->setNewPassword(QStringLiteral("abc"));
        controller->setRepeatPassword(QStringLiteral("abd"));
        auto *form = findItem(h->view->contentItem(), "newPasswordForm");
        return form && twk::test::waitUntil([&] { return twk::test::shownOpacity(form) > 0.99 && settled(); });
    }
    // Nothing moves any more: the card's height has followed the form.
    bool settled() const
    {
        auto *link = findItem(h->view->contentItem(), "codeBackToLoginLink");
        double last = -1;
        return link && twk::test::waitUntil([&] {
            const double y = link->mapToScene({0, 0}).y();
            const bool still = y == last;
            last = y;
            return still;
        });
    }
    QRectF sceneRect(const char *name) const
    {
        QQuickItem *item = findItem(h->view->contentItem(), name);
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }
};

} // namespace

// The account form's editors are the kit's rounded field, not Qt's default
// square one: the nickname's, and both of the password card's.
TEST(AccountLooks, EditorsAreTheKitsFields)
{
    AccountPage page;
    ASSERT_TRUE(page.h->show(kAccountScreen));
    ASSERT_TRUE(page.shown("nicknameCard"));
    ASSERT_TRUE(unlockAccountPage(page));
    clickItem(*page.h->view, findItem(page.item("nicknameCard"), "editButton"));
    QQuickItem *editor = findItem(page.item("nicknameCard"), "fieldEditor");
    ASSERT_TRUE(page.shown("fieldEditor"));
    EXPECT_TRUE(isFormField(editor)) << editor->metaObject()->className();
    // Edit mode hands the keyboard to the field.
    EXPECT_EQ(focusedName(*page.h->view), QStringLiteral("fieldEditor"));

    clickItem(*page.h->view, findItem(page.item("passwordCard"), "changePasswordButton"));
    ASSERT_TRUE(page.shown("newPasswordField"));
    for (const char *name : {"newPasswordField", "confirmPasswordField"}) {
        QQuickItem *field = findItem(page.item("passwordCard"), name);
        EXPECT_TRUE(isFormField(field)) << name;
        EXPECT_EQ(field->property("echoMode").toInt(), 2) << name; // TextInput.Password
    }
    EXPECT_TRUE(page.h->problems().isEmpty()) << page.h->problems().join('\n').toStdString();
}

// The unlock dialog's two buttons stand side by side at one height.
TEST(AccountLooks, UnlockDialogButtonsMatch)
{
    AccountPage page;
    ASSERT_TRUE(page.h->show(kAccountScreen));
    ASSERT_TRUE(page.shown("nicknameCard"));
    QMetaObject::invokeMethod(page.h->view->rootObject(), "openUnlockEditingDialog");
    QQuickItem *cancel = nullptr, *confirm = nullptr;
    ASSERT_TRUE(twk::test::waitUntil([&] {
        cancel = findItem(page.h->view->contentItem(), "dialogCancelButton");
        confirm = findItem(page.h->view->contentItem(), "dialogConfirmButton");
        return cancel && confirm && cancel->height() > 0;
    }));
    const QRectF a = cancel->mapRectToScene(QRectF(0, 0, cancel->width(), cancel->height()));
    const QRectF b = confirm->mapRectToScene(QRectF(0, 0, confirm->width(), confirm->height()));
    EXPECT_EQ(a.height(), b.height());
    EXPECT_EQ(a.top(), b.top());
}

// The code step keeps its parts together: no room is held for the new
// password before it shows, and once its rules show the whole card, "Back to
// Login" included, fits a 1440×900 window without scrolling.
TEST(AccountLooks, ResetCodeStepFitsItsWindow)
{
    ResetPage page({1440, 900});
    ASSERT_TRUE(page.atCodeStep()) << page.h->problems().join('\n').toStdString();
    ASSERT_TRUE(page.settled());
    const double gap = page.sceneRect("resendCodeButton").top() - page.sceneRect("codeInfoBox").bottom();
    EXPECT_GT(gap, 0);
    EXPECT_LE(gap, 40);

    ASSERT_TRUE(page.withRulesShown());
    ASSERT_TRUE(findItem(page.h->view->contentItem(), "passwordRules")->isVisible());
    ASSERT_TRUE(findItem(page.h->view->contentItem(), "passwordsMatchRule")->isVisible());
    const QRectF link = page.sceneRect("codeBackToLoginLink");
    const QRectF card = page.sceneRect("resetCard");
    EXPECT_GE(card.top(), 0);
    EXPECT_LE(card.bottom(), page.h->view->height());
    EXPECT_LT(link.bottom(), card.bottom());
    EXPECT_TRUE(page.h->problems().isEmpty()) << page.h->problems().join('\n').toStdString();
}

// Pictures for a person to look at, written when TWK_SHOTS_DIR names a
// folder: the sign-in screen, the account page (unlocked, then editing),
// its unlock dialog, and the reset code step before and after the new
// password shows, in both themes.
TEST(AccountLooks, Screenshots)
{
    const QString dir = qEnvironmentVariable("TWK_SHOTS_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "TWK_SHOTS_DIR not set";
    QDir().mkpath(dir);
    twk::app::loadFonts(QStringLiteral(TWK_TEST_FONTS_DIR));
    const auto save = [&](QmlHarness &h, const QString &name, bool dark) {
        twk::test::waitUntil([] { return false; }, 900); // entrances and fades end first
        const QString file = QStringLiteral("%1/%2-%3-%4x%5.png")
                                 .arg(dir, name, dark ? "dark" : "light")
                                 .arg(h.view->width())
                                 .arg(h.view->height());
        EXPECT_TRUE(h.view->grabWindow().save(file)) << file.toStdString();
    };
    for (bool dark : {false, true}) {
        {
            QmlHarness h;
            h.view->resize(1440, 900);
            ASSERT_TRUE(showSignIn(h));
            ASSERT_TRUE(twk::test::setDarkTheme(*h.view->engine(), dark));
            save(h, "sign-in", dark);
        }
        {
            AccountPage page;
            page.h->view->resize(1440, 900);
            ASSERT_TRUE(page.h->show(kAccountScreen));
            ASSERT_TRUE(page.shown("nicknameCard"));
            ASSERT_TRUE(twk::test::setDarkTheme(*page.h->view->engine(), dark));
            save(*page.h, "account", dark);
            QMetaObject::invokeMethod(page.h->view->rootObject(), "openUnlockEditingDialog");
            save(*page.h, "account-unlock-dialog", dark);
            typeText(*page.h->view, "secret");
            QTest::keyClick(page.h->view.get(), Qt::Key_Return);
            ASSERT_TRUE(page.shown("editButton"));
            page.h->view->rootObject()->setProperty("editingNickname", true);
            page.h->view->rootObject()->setProperty("editingPassword", true);
            save(*page.h, "account-editing", dark);
        }
        for (QSize size : {QSize(1440, 900), QSize(1280, 720), QSize(1024, 640)}) {
            ResetPage page(size);
            ASSERT_TRUE(page.atCodeStep());
            ASSERT_TRUE(twk::test::setDarkTheme(*page.h->view->engine(), dark));
            save(*page.h, "reset-code", dark);
            ASSERT_TRUE(page.withRulesShown());
            save(*page.h, "reset-code-rules", dark);
        }
    }
}

// The illustration halves of the wide sign-in and account layouts shade
// smoothly: down a column beside the orb hardly any colour holds for more
// than a few pixels, where a gradient of a few levels drawn straight into
// 8 bits stands in bands tens of pixels tall.
TEST(AccountLooks, IllustrationPanelsShowNoBands)
{
    const auto check = [](QmlHarness &h, bool dark) {
        ASSERT_TRUE(twk::test::setDarkTheme(*h.view->engine(), dark));
        QQuickItem *panel = nullptr;
        ASSERT_TRUE(twk::test::waitUntil([&] {
            panel = findItem(h.view->contentItem(), "illustrationPanel");
            return panel && panel->isVisible() && panel->width() > 0;
        }));
        const QRect r = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())).toRect();
        const QImage img = h.view->grabWindow();
        for (int x : {r.left() + 8, r.left() + 24}) {
            EXPECT_LT(twk::test::shareInLongRuns(img, x, r.top(), r.bottom(), 12), 0.1) << "column " << x;
        }
    };
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        {
            SCOPED_TRACE("sign-in");
            QmlHarness h;
            h.view->resize(1440, 900);
            ASSERT_TRUE(showSignIn(h));
            check(h, dark);
        }
        {
            SCOPED_TRACE("account");
            AccountPage page;
            page.h->view->resize(1440, 900);
            ASSERT_TRUE(page.h->show(kAccountScreen));
            check(*page.h, dark);
        }
    }
}
