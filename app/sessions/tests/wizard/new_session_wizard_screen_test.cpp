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
#include "wizard/new_session_wizard_controller.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

using test::clickItem;
using test::FakeHttpServer;
using test::findItem;
using test::QmlHarness;
using test::waitUntil;

const QUrl kWizard(QStringLiteral("qrc:/qt/qml/Tarnwick/Sessions/qml/NewSessionWizard.qml"));

void typeText(QWindow *window, const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The wizard page alone: it loads, draws and settles without a warning.
TEST(NewSessionWizardQml, ThePageLoadsAloneWithoutWarnings)
{
    QmlHarness h;
    ASSERT_TRUE(h.show(kWizard)) << h.problems().join('\n').toStdString();
    QQuickItem *page = h.view->rootObject();
    ASSERT_TRUE(waitUntil([&] { return page->property("entrance").toDouble() >= 1.0; }));
    for (const char *name : {"wizardStepper", "wizardPager", "wizardNavigation", "activityStep", "wizardOrb"})
        EXPECT_TRUE(findItem(page, name)) << name;
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

// The whole application's root with the wizard pushed over the home page,
// signed in against a fake backend and a fake daemon.
class WizardWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pictures use the bundle's fonts (Outfit) when told where they are.
        if (const QString fonts = qEnvironmentVariable("TWK_FONTS_DIR"); !fonts.isEmpty())
            app::loadFonts(fonts);
        ASSERT_TRUE(server.start());
        server.setHandler([this](const FakeHttpServer::Request &r) {
            if (r.path == "/auth/login")
                return FakeHttpServer::json(200, R"({"message":"ok"})", {{"twktoken", "wizard-token"}});
            if (r.path == "/focus-session-templates/new/from-template")
                return createAnswer;
            return FakeHttpServer::json(404, R"({"message":"not here"})");
        });
        h = std::make_unique<QmlHarness>([this](AppConfig &config) {
            config.apiBaseUrl = server.baseUrl();
            config.sessionBaseUrl = server.baseUrl();
            config.daemonUrl = daemon.url();
            config.preferencesPath = prefs.filePath(QStringLiteral("preferences.ini"));
        });
        // The host: no update waiting, set up, the proxy started.
        auto *messenger = channels::ChannelMessenger::of(h->view->engine());
        messenger->setMethodCallHandler(
            channels::UpdaterChannel::kName, [this](const channels::MethodCall &call, channels::ChannelReply reply) {
                hostCalls << call.method;
                reply.success(false);
            });
        test::answerAsSetUpHost(messenger, &hostCalls);
        root::ProviderContainer *container = h->scope->container();
        container->auth()->signIn(QStringLiteral("me@example.com"), QStringLiteral("secret"));
        ASSERT_TRUE(waitUntil([&] { return container->auth()->isAuthenticated(); }));
        nav = h->scope->navigator();
        nav->pushNamed(SessionsRoutes::kHome);
        ASSERT_TRUE(h->showActive(app::mainQmlUrl())) << h->problems().join('\n').toStdString();
        // How the home page opens the wizard.
        nav->pushNamed(SessionsRoutes::kNewSession);
        ASSERT_TRUE(waitUntil([&] {
            page = findItem(h->view->contentItem(), "newSessionWizard");
            return page && page->property("entrance").toDouble() >= 1.0;
        }));
        controller = page->property("controller").value<NewSessionWizardController *>();
        ASSERT_TRUE(controller);
    }

    QQuickItem *item(const char *name) const { return findItem(page, name); }
    NewSessionWizardModel &model() const { return *controller->model(); }
    int stepState(int i) const
    {
        QVariant state;
        QMetaObject::invokeMethod(item("wizardStepper"), "stateOf", Q_RETURN_ARG(QVariant, state), Q_ARG(QVariant, i));
        return state.toInt();
    }
    // Clicks an item once it is on screen and no longer moving.
    void click(const char *name)
    {
        QQuickItem *target = nullptr;
        QPointF last(-1, -1);
        QElapsedTimer still;
        ASSERT_TRUE(waitUntil([&] {
            target = item(name);
            if (!target || !target->isVisible() || target->opacity() < 1.0)
                return false;
            const QRectF at = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
            if (at.topLeft() != last || !still.isValid()) {
                last = at.topLeft();
                still.start();
            }
            // Settled: in the same place for longer than any of the page's motions.
            return still.elapsed() > 500;
        })) << name;
        clickItem(*h->view, target);
    }
    bool pagerAt(int step) const
    {
        return waitUntil([&] { return page->property("pagerPosition").toDouble() == step; });
    }
    bool primaryEnabled() const { return item("wizardPrimaryButton")->isEnabled(); }
    QString primaryLabel() const { return item("wizardPrimaryButton")->property("text").toString(); }
    QStringList reviewTitles() const
    {
        QStringList titles;
        for (const char *key :
            {"activity", "allowedContent", "blockedCategories", "alwaysAllow", "alwaysBlock", "duration"}) {
            const QByteArray name = QByteArray("reviewRow_") + key;
            if (QQuickItem *row = item(name.constData()); row && row->isVisible())
                titles << row->property("title").toString() + ": " + row->property("lines").toStringList().join(" | ");
        }
        return titles;
    }

    FakeHttpServer server;
    test::FakeDaemon daemon;
    QTemporaryDir prefs;
    FakeHttpServer::Response createAnswer = FakeHttpServer::json(200, R"({"action":"CREATED","id":"tpl-walk"})");
    std::unique_ptr<QmlHarness> h;
    root::AppNavigator *nav = nullptr;
    QQuickItem *page = nullptr;
    NewSessionWizardController *controller = nullptr;
    QStringList hostCalls;
};

// Intent, configuration, review, start: by clicks and keys, as a user would.
TEST_F(WizardWalkTest, ThreeStepsToAStartedSession)
{
    // A fresh page: "Intent" active, the others upcoming; no Back; Next disabled.
    EXPECT_EQ(stepState(0), 1);
    EXPECT_EQ(stepState(1), 0);
    EXPECT_EQ(stepState(2), 0);
    EXPECT_TRUE(item("wizardBackButton")->isVisible()) << "a way back for the pointer too";
    EXPECT_FALSE(primaryEnabled());
    EXPECT_EQ(primaryLabel(), QStringLiteral("Next"));

    // Relaxing needs a category: Next follows the first one and its removal.
    click("activityCard3");
    EXPECT_FALSE(primaryEnabled());
    EXPECT_FALSE(item("comfortExceptionSection")->isVisible());
    click("boundaryChip1");
    EXPECT_TRUE(primaryEnabled());
    click("boundaryChip1");
    EXPECT_FALSE(primaryEnabled());
    // Tapping the chosen card again brings the grid and the heading back.
    click("activityCard3");
    ASSERT_TRUE(waitUntil([&] { return item("activityHeading")->opacity() == 1.0; }));
    ASSERT_TRUE(waitUntil([&] { return !item("boundarySection")->isVisible(); }));

    // Working, with music let through.
    click("activityCard1");
    click("comfortExceptionChip0");
    EXPECT_TRUE(item("comfortExceptionChip0")->property("selected").toBool());
    click("wizardPrimaryButton");
    ASSERT_TRUE(pagerAt(1));
    EXPECT_EQ(stepState(0), 2);
    EXPECT_EQ(stepState(1), 1);
    EXPECT_TRUE(item("wizardBackButton")->isVisible());

    // The configuration: 30 minutes, and news.example always blocked.
    click("durationPreset0");
    EXPECT_EQ(model().minutes(), 30);
    EXPECT_EQ(model().hours(), 0);
    click("overridesToggle");
    // The lists open below the fold: Tab reaches the block input and brings it into view.
    ASSERT_TRUE(waitUntil([&] { return item("overridesSection")->isVisible(); }));
    QTest::qWait(300); // the section's 200 ms growth
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(h->view.get(), Qt::Key_Tab);
    ASSERT_TRUE(item("blockInput")->hasActiveFocus()) << test::focusedName(*h->view).toStdString();
    QQuickItem *pager = item("wizardPager");
    ASSERT_TRUE(waitUntil([&] {
        const QRectF input = item("blockInput")->mapRectToItem(pager, QRectF(0, 0, 10, 46));
        return input.bottom() <= pager->height() && input.top() >= 0;
    }));
    typeText(h->view.get(), QStringLiteral("www.News.example"));
    QTest::keyClick(h->view.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return item("blockChip0"); }));
    EXPECT_EQ(item("blockChip0")->property("text").toString(), QStringLiteral("news.example"));
    EXPECT_EQ(item("blockInput")->property("text").toString(), QString());
    EXPECT_TRUE(item("blockInput")->hasActiveFocus());
    // Backspace in the field edits it; Esc goes a step back, Next forward again.
    QTest::keyClick(h->view.get(), Qt::Key_Backspace);
    EXPECT_EQ(model().step(), 1);
    QTest::keyClick(h->view.get(), Qt::Key_Escape);
    ASSERT_TRUE(pagerAt(0));
    click("wizardPrimaryButton");
    ASSERT_TRUE(pagerAt(1));
    click("wizardPrimaryButton");
    ASSERT_TRUE(pagerAt(2));

    // The review.
    EXPECT_EQ(stepState(0), 2);
    EXPECT_EQ(stepState(1), 2);
    EXPECT_EQ(stepState(2), 1);
    EXPECT_EQ(primaryLabel(), QStringLiteral("Start Focus Session"));
    EXPECT_EQ(reviewTitles(),
        (QStringList {
            "Activity: Working", "Allowed content: Music", "Always block: news.example", "Duration: 0h 30min"}));
    // "Edit" on the duration returns to step 1, the overrides still open.
    click("reviewEdit_duration");
    ASSERT_TRUE(pagerAt(1));
    EXPECT_TRUE(item("overridesSection")->isVisible());
    click("wizardPrimaryButton");
    ASSERT_TRUE(pagerAt(2));

    // Start: the template is created, then START and the active-session route.
    click("wizardPrimaryButton");
    ASSERT_TRUE(waitUntil([&] { return nav->currentRoute() == SessionsRoutes::kActiveSession; }))
        << h->problems().join('\n').toStdString();
    EXPECT_EQ(nav->routeNames(), (QStringList {SessionsRoutes::kHome, SessionsRoutes::kActiveSession}));
    const auto args = ActiveSessionArguments::fromRoute(nav->stack().last().arguments);
    EXPECT_EQ(args.templateId, QStringLiteral("tpl-walk"));
    EXPECT_EQ(args.title, QStringLiteral("Working"));
    EXPECT_EQ(args.remaining, std::chrono::minutes(30));
    // The update gate asked the host before the start, and the proxy came first.
    EXPECT_TRUE(hostCalls.contains(QStringLiteral("hasUpdateAvailable"))) << hostCalls.join(',').toStdString();

    QList<FakeHttpServer::Request> creates;
    for (const auto &r : server.requests())
        if (r.path == "/focus-session-templates/new/from-template")
            creates << r;
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(creates[0].header("twktoken"), QByteArray("wizard-token"));
    EXPECT_EQ(creates[0].body,
        QByteArray(R"({"activityModes":["WORKING"],"comfortExceptions":["MUSIC"],"boundaryTypes":[],)"
                   R"("hardAllowUrls":[],"hardBlockUrls":["news.example"],)"
                   R"("duration":{"durationInMinutes":30,"infinite":false}})"));
    ASSERT_TRUE(waitUntil([&] { return !daemon.frames.isEmpty(); }));
    EXPECT_TRUE(daemon.frames.last().contains(QStringLiteral(R"("durationSeconds":1800)")));
    EXPECT_TRUE(daemon.frames.last().contains(QStringLiteral("tpl-walk")));
    EXPECT_TRUE(h->problems().isEmpty()) << h->problems().join('\n').toStdString();
}

// Esc on the first step leaves the page for the home page; the route's own
// back keys never pop it behind the page's back.
TEST_F(WizardWalkTest, EscOnTheFirstStepLeavesThePage)
{
    click("activityCard1");
    click("wizardPrimaryButton");
    ASSERT_TRUE(pagerAt(1));
    QTest::keyClick(h->view.get(), Qt::Key_Escape);
    ASSERT_TRUE(pagerAt(0));
    EXPECT_EQ(nav->currentRoute(), SessionsRoutes::kNewSession);
    QTest::keyClick(h->view.get(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return nav->currentRoute() == SessionsRoutes::kHome; }));
    EXPECT_TRUE(model().leaving());
    EXPECT_TRUE(waitUntil([&] { return !findItem(h->view->contentItem(), "newSessionWizard"); }));
    EXPECT_TRUE(h->problems().isEmpty()) << h->problems().join('\n').toStdString();
}

// The first step's Back button leaves the page, as Esc does there.
TEST_F(WizardWalkTest, BackOnTheFirstStepLeavesThePage)
{
    ASSERT_TRUE(pagerAt(0));
    click("wizardBackButton");
    ASSERT_TRUE(waitUntil([&] { return nav->currentRoute() == SessionsRoutes::kHome; }));
    EXPECT_TRUE(model().leaving());
    EXPECT_TRUE(h->problems().isEmpty()) << h->problems().join('\n').toStdString();
}

// A template that exists already: the dialog, and "Go to history" back home.
TEST_F(WizardWalkTest, ADuplicateShowsTheDialogAndGoesToHistory)
{
    createAnswer = FakeHttpServer::json(200, R"({"action":"DUPLICATE"})");
    click("activityCard0");
    click("studyFieldChip3");
    click("wizardPrimaryButton");
    ASSERT_TRUE(pagerAt(1));
    click("wizardPrimaryButton");
    ASSERT_TRUE(pagerAt(2));
    EXPECT_EQ(reviewTitles(), (QStringList {"Activity: Studying | Field: Law", "Duration: 2h 00min"}));
    click("wizardPrimaryButton");
    QQuickItem *go = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        go = findItem(h->view->contentItem(), "goToHistoryButton");
        if (!go)
            if (QObject *dialog = page->findChild<QObject *>(QStringLiteral("duplicateTemplateDialog")))
                if (dialog->property("opened").toBool())
                    go = dialog->findChild<QQuickItem *>(QStringLiteral("goToHistoryButton"));
        return go && go->isVisible();
    }));
    EXPECT_FALSE(model().creating());
    // A click on the barrier does not close it.
    QTest::mouseClick(h->view.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(controller->duplicateDialogOpen());
    clickItem(*h->view, go);
    ASSERT_TRUE(waitUntil([&] { return nav->currentRoute() == SessionsRoutes::kHome; }));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_TRUE(daemon.frames.isEmpty());
    EXPECT_TRUE(h->problems().isEmpty()) << h->problems().join('\n').toStdString();
}

// A refused create: the snack bar, and the page stays on the review.
TEST_F(WizardWalkTest, AFailedCreateShowsTheSnackBar)
{
    createAnswer = FakeHttpServer::json(500, "{}");
    click("activityCard2");
    click("wizardPrimaryButton");
    ASSERT_TRUE(pagerAt(1));
    // 0 h 0 min keeps Next disabled; No limit enables it.
    click("durationHoursInput");
    QTest::keyClick(h->view.get(), Qt::Key_0);
    click("durationMinutesInput");
    QTest::keyClick(h->view.get(), Qt::Key_0);
    EXPECT_FALSE(primaryEnabled());
    click("durationNoLimit");
    EXPECT_TRUE(primaryEnabled());
    click("wizardPrimaryButton");
    ASSERT_TRUE(pagerAt(2));
    EXPECT_EQ(reviewTitles(), (QStringList {"Activity: Creative", "Duration: No time limit"}));
    click("wizardPrimaryButton");
    QQuickItem *text = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        text = findItem(h->view->contentItem(), "snackBarText");
        return text != nullptr;
    }));
    EXPECT_EQ(text->property("text").toString(),
        QStringLiteral("Failed to create focus session: Exception: Failed to create focus session from template: 500"));
    EXPECT_EQ(nav->currentRoute(), SessionsRoutes::kNewSession);
    EXPECT_EQ(model().step(), 2);
    ASSERT_TRUE(waitUntil([&] { return primaryEnabled(); }));
    EXPECT_TRUE(h->problems().isEmpty()) << h->problems().join('\n').toStdString();
}

} // namespace
} // namespace twk::sessions

namespace twk::sessions {
namespace {

// Every shown item named `name` below `root`, on screen and fully faded in.
QList<QQuickItem *> shownNamed(QQuickItem *root, const QString &name, QSizeF window)
{
    QList<QQuickItem *> found;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (item->objectName() == name && test::shownOpacity(item) > 0.99 && QRectF(QPointF(), window).contains(at))
            found << item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return found;
}

// How far a chip's fill stands from the page just above it (its contrast).
double standOut(QQuickWindow &window, QQuickItem *chip)
{
    const QRectF at = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
    const QImage img = window.grabWindow();
    return test::contrastRatio(
        img.pixel(int(at.left() + 6), int(at.center().y())), img.pixel(int(at.center().x()), int(at.top() - 3)));
}

// The helper lines of the steps sit on the wizard's backdrop (the orb under a
// veil), which no palette pairing covers: each holds 4.5:1 against the pixels
// behind it, in both themes. The chosen duration chip's label does too, and
// in the dark theme its fill stands out from the page at least as much as an
// unchosen chip's.
TEST_F(WizardWalkTest, HelperTextsAndTheChosenChipReadOnTheBackdrop)
{
    h->view->resize(1440, 900);
    const auto checkLines = [&](int atLeast) {
        QList<QQuickItem *> lines;
        EXPECT_TRUE(waitUntil([&] {
            lines = shownNamed(page, QStringLiteral("helperLine"), h->view->size());
            return lines.size() >= atLeast;
        })) <<
            [&] {
                QStringList texts;
                for (QQuickItem *line : lines)
                    texts << line->property("text").toString();
                return texts.join(" / ").toStdString();
            }();
        for (QQuickItem *line : lines) {
            EXPECT_GE(test::lowestContrastBehind(*h->view, line), 4.5)
                << line->property("text").toString().toStdString();
        }
    };
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ASSERT_TRUE(test::setDarkTheme(*h->view->engine(), dark));
        if (!item("activityCard0")->property("selected").toBool())
            click("activityCard0");
        checkLines(2); // the chosen activity's two sections (the heading has made way)
        click("wizardPrimaryButton");
        ASSERT_TRUE(pagerAt(1));
        if (!item("durationPreset1")->property("selected").toBool())
            click("durationPreset1");
        if (!item("overridesSection")->property("open").toBool())
            click("overridesToggle");
        ASSERT_TRUE(waitUntil([&] { return item("overridesSection")->height() > 100; }));
        QQuickItem *chosen = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            chosen = item("durationPreset1");
            return chosen && chosen->property("selected").toBool() &&
                shownNamed(page, "helperLine", h->view->size()).size() >= 3;
        }));
        checkLines(3);
        EXPECT_GE(test::lowestContrastBehind(*h->view, findItem(chosen, "chipLabel")), 4.5);
        // In the light theme the tint marks the chosen chip by its hue; in the dark one
        // a see-through tint left it fainter than its solid neighbours.
        if (dark) {
            EXPECT_GE(standOut(*h->view, chosen), standOut(*h->view, item("durationPreset0")));
        }
        click("wizardBackButton");
        ASSERT_TRUE(pagerAt(0));
    }
}

} // namespace
} // namespace twk::sessions

namespace twk::sessions {
namespace {

// Pictures of the three steps for a person to look at, when
// TWK_WIZARD_SHOTS names a folder (run under a real display, once per theme
// with TWK_PLATFORM_BRIGHTNESS, and TWK_FONTS_DIR at the bundle's fonts):
// <folder>/wizard-<theme>-<w>x<h>-<n>-<step>.png.
TEST_F(WizardWalkTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("TWK_WIZARD_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "TWK_WIZARD_SHOTS is not set";
    const QString theme = qEnvironmentVariable("TWK_PLATFORM_BRIGHTNESS", QStringLiteral("system"));
    const QList<QSize> sizes = {{1440, 900}, {1280, 720}};
    for (const QSize &size : sizes) {
        nav->pushNamedAndRemoveAll(SessionsRoutes::kHome);
        h->view->resize(size);
        nav->pushNamed(SessionsRoutes::kNewSession);
        ASSERT_TRUE(waitUntil([&] {
            page = findItem(h->view->contentItem(), "newSessionWizard");
            return page && page->property("entrance").toDouble() >= 1.0 && page->width() == size.width();
        }));
        controller = page->property("controller").value<NewSessionWizardController *>();
        const auto shoot = [&](int n, const char *what) {
            QTest::qWait(700);
            const QImage image = h->view->grabWindow();
            const QString path = QStringLiteral("%1/wizard-%2-%3x%4-%5-%6.png")
                                     .arg(folder, theme)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(n)
                                     .arg(QLatin1String(what));
            EXPECT_TRUE(image.save(path)) << path.toStdString();
        };
        shoot(0, "intent-fresh");
        click("activityCard0");
        click("studyFieldChip3");
        click("comfortExceptionChip0");
        click("comfortExceptionChip2");
        shoot(1, "intent-studying");
        click("wizardPrimaryButton");
        ASSERT_TRUE(pagerAt(1));
        click("durationPreset1");
        click("overridesToggle");
        ASSERT_TRUE(waitUntil([&] { return item("overridesSection")->isVisible(); }));
        QTest::qWait(300);
        for (const char *host : {"https://www.Pubmed.gov", "scholar.google.com"})
            controller->model()->addOverrideHost(NewSessionWizardModel::AllowList, QString::fromLatin1(host));
        controller->model()->addOverrideHost(NewSessionWizardModel::BlockList, QStringLiteral("reddit.com"));
        shoot(2, "configure");
        click("wizardPrimaryButton");
        ASSERT_TRUE(pagerAt(2));
        shoot(3, "review");
        createAnswer = FakeHttpServer::json(200, R"({"action":"DUPLICATE"})");
        click("wizardPrimaryButton");
        ASSERT_TRUE(waitUntil([&] { return controller->duplicateDialogOpen(); }));
        shoot(4, "duplicate");
        QTest::keyClick(h->view.get(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !controller->duplicateDialogOpen(); }));
        createAnswer = FakeHttpServer::json(500, "{}");
        click("wizardPrimaryButton");
        ASSERT_TRUE(waitUntil([&] { return findItem(h->view->contentItem(), "snackBarText"); }));
        shoot(5, "snackbar");
        createAnswer = FakeHttpServer::json(200, R"({"action":"CREATED","id":"tpl-walk"})");
    }
}

} // namespace
} // namespace twk::sessions
