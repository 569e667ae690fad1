#include "app_entry.h"
#include "channels/method_channel.h"
#include "controller/setup_controller.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"
#include "setup_scene.h"
#include "support/qml_harness.h"
#include "support/setup_fakes.h"
#include "support/test_support.h"
#include "wizard/setup_gate.h"
#include "wizard/setup_routes.h"
#include "wizard/setup_wizard_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QQmlEngine>
#include <QTest>

namespace twk::setup {
namespace {

using test::showSetupScene;
using twk::test::clickItem;
using twk::test::findItem;
using twk::test::findNamed;
using twk::test::QmlHarness;
using twk::test::waitUntil;

// The wizard route in the window, on a fake host and daemon.
class SetupWizardPageTest : public ::testing::Test {
protected:
    void show(bool ne, bool ca, bool daemonEnabled)
    {
        host->status(ne, ca, daemonEnabled);
        h = std::make_unique<QmlHarness>([this](AppConfig &c) { c.daemonUrl = daemon.url(); });
        h->scope->setMessenger(&host->messenger);
        navigator()->pushNamed(QStringLiteral("/main"));
        navigator()->pushNamed(SetupRoutes::kWizard);
        ASSERT_TRUE(showSetupScene(*h, "SetupWizard { anchors.fill: parent; objectName: \"wizardUnderTest\" }", true))
            << h->problems().join('\n').toStdString();
        wizard = findNamed<SetupWizardController>(h->view->rootObject(), "setupWizardController");
        ASSERT_TRUE(wizard);
        ASSERT_TRUE(waitUntil([this] { return wizard->ready() || !wizard->mounted(); }));
    }
    // The wizard of a machine where only the proxy connection is missing, on
    // the proxy step once the connection's step is done; the host then
    // reports the capture mechanism `word` (with `reason`).
    QQuickItem *openProxyStep(const QString &word, const QString &reason = QString())
    {
        host->answer("installSystemExtension", QVariantMap {{"status", "enabled"}});
        show(false, true, true);
        host->status(false, true, true, word, reason);
        EXPECT_EQ(wizard->stepPages(),
            QStringList({"WelcomeStepPage", "NetworkExtensionStepPage", "ProxyStepPage", "AllSetStepPage"}));
        QObject *pager = findNamed<QObject>(h->view->rootObject(), "setupWizardPager");
        const auto goTo = [pager](int index) {
            QMetaObject::invokeMethod(pager, "goToPage", Q_ARG(QVariant, index));
            return waitUntil([&] { return pager->property("currentIndex").toInt() == index; });
        };
        if (!pager || !goTo(1))
            return nullptr;
        clickItem(*h->view, findItem(item("enableNetworkExtensionCard"), "setupStepPrimary"));
        if (!waitUntil([&] { return wizard->setup()->neDone(); }) || !goTo(2))
            return nullptr;
        return item("proxyStepPage");
    }
    root::AppNavigator *navigator() const { return h->scope->navigator(); }
    QQuickItem *item(const char *name) const { return findItem(h->view->contentItem(), name); }
    void TearDown() override
    {
        if (h) {
            EXPECT_TRUE(h->problems().isEmpty()) << h->problems().join('\n').toStdString();
        }
        h.reset();
    }

    twk::test::FakeSetupDaemon daemon;
    twk::test::FakeSetupHost hostFake;
    twk::test::FakeSetupHost *host = &hostFake;
    std::unique_ptr<QmlHarness> h;
    SetupWizardController *wizard = nullptr;
};

// The welcome page opens with the keyboard on "Get Started", ring shown;
// Enter moves on to the first step, whose primary action takes the keyboard.
TEST_F(SetupWizardPageTest, TheWelcomePageStartsOnItsPrimaryAction)
{
    show(false, true, true);
    QObject *pager = findNamed<QObject>(h->view->rootObject(), "setupWizardPager");
    ASSERT_TRUE(pager);
    ASSERT_TRUE(waitUntil([&] { return twk::test::focusedName(*h->view) == QLatin1String("welcomeStartButton"); }))
        << twk::test::focusedName(*h->view).toStdString();
    QQuickItem *ring = nullptr;
    for (QQuickItem *child : h->view->activeFocusItem()->childItems()) {
        if (child->property("controlRadius").isValid() && child->property("shown").toBool())
            ring = child;
    }
    EXPECT_TRUE(ring && ring->isVisible()) << "its ring shows";
    QTest::keyClick(h->view.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return pager->property("currentIndex").toInt() == 1; }));
    // The step in view has the keyboard on its own primary action.
    EXPECT_TRUE(waitUntil([&] { return twk::test::focusedName(*h->view) == QLatin1String("setupStepPrimary"); }))
        << twk::test::focusedName(*h->view).toStdString();
    // The arrow keys still page from there.
    QTest::keyClick(h->view.get(), Qt::Key_Left);
    EXPECT_TRUE(waitUntil([&] { return pager->property("currentIndex").toInt() == 0; }));
}

TEST_F(SetupWizardPageTest, AWaitingStepShowsTheBusyButtonAndSettingsStillOpen)
{
    host->answer("installSystemExtension", QVariantMap {{"status", "pendingEnable"}});
    host->hold("awaitSystemExtensionEnabled");
    show(false, true, true);
    ASSERT_EQ(wizard->stepPages().size(), 4);
    QObject *pager = findNamed<QObject>(h->view->rootObject(), "setupWizardPager");
    ASSERT_TRUE(pager);
    // The welcome step is done: forward to the proxy connection's step.
    QMetaObject::invokeMethod(pager, "goToPage", Q_ARG(QVariant, 1));
    ASSERT_TRUE(waitUntil([&] { return pager->property("currentIndex").toInt() == 1; }));

    QQuickItem *enable = item("enableNetworkExtensionCard");
    ASSERT_TRUE(enable);
    clickItem(*h->view, findItem(enable, "setupStepPrimary"));
    // "pendingEnable": the re-enable card slides in; its button opens the
    // settings and waits on the host.
    QQuickItem *reEnable = item("reEnableNetworkExtensionCard");
    ASSERT_TRUE(reEnable);
    const auto inView = [&] {
        const qreal x = reEnable->mapToScene({0, 0}).x();
        return x >= 0 && x < h->view->width() / 2;
    };
    ASSERT_TRUE(waitUntil(inView));
    clickItem(*h->view, findItem(reEnable, "setupStepPrimary"));
    ASSERT_TRUE(waitUntil([&] { return host->held.contains("awaitSystemExtensionEnabled"); }));
    QQuickItem *primary = findItem(reEnable, "setupStepPrimary");
    EXPECT_FALSE(primary->isEnabled());
    EXPECT_EQ(findItem(primary, "setupStepButtonLabel")->property("text").toString(),
        QStringLiteral("Waiting for approval..."));
    EXPECT_EQ(findItem(reEnable, "setupStepStatus")->property("text").toString(),
        QStringLiteral("Turn the proxy connection on for Tarnwick in Settings…"));
    const qsizetype before = host->calls.size();
    clickItem(*h->view, findItem(reEnable, "setupStepSecondary"));
    ASSERT_TRUE(waitUntil([&] { return host->calls.size() > before; }));
    EXPECT_EQ(host->calls.last().method, QStringLiteral("openSystemPreferences"));
    // The pager holds on the step that is not done.
    QMetaObject::invokeMethod(pager, "goToPage", Q_ARG(QVariant, 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(pager->property("currentIndex").toInt(), 1);
}

TEST_F(SetupWizardPageTest, BeginWithAStepLeftAsksAndContinueStays)
{
    show(false, true, true);
    QObject *pager = findNamed<QObject>(h->view->rootObject(), "setupWizardPager");
    ASSERT_TRUE(pager);
    // Esc is the pager's close request.
    QTest::keyClick(h->view.get(), Qt::Key_Escape);
    QObject *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = findNamed<QObject>(h->view->contentItem(), "exitSetupDialog");
        return dialog && dialog->property("opened").toBool();
    }));
    clickItem(*h->view, item("exitSetupContinueButton"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_TRUE(wizard->mounted());
    EXPECT_EQ(navigator()->currentRoute(), SetupRoutes::kWizard);

    wizard->finish();
    ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    clickItem(*h->view, item("exitSetupExitButton"));
    ASSERT_TRUE(waitUntil([&] { return navigator()->currentRoute() == QLatin1String("/main"); }));
}

// The gate tells the user over the screen it runs for; only "Got it" ends it.
// When nothing would filter a session it says why.
TEST(SetupRequiredDialogQml, ShownOverTheScreenUntilGotIt)
{
    struct Case {
        const char *name;
        SetupStatus status;
        QString reason; // empty: no reason line
    };
    const QList<Case> cases {
        {"incomplete", SetupStatus(true, false, true), ""},
        {"nothing would filter", SetupStatus(false, true, true).withCapture(twk::common::CaptureMechanism::None, "R."),
            "R. A session would filter nothing, so none can start."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness h;
        ASSERT_TRUE(showSetupScene(h, "Item { anchors.fill: parent; QtObject { objectName: \"screenController\" } }"));
        QObject *screen = findNamed<QObject>(h.view->rootObject(), "screenController");
        ASSERT_TRUE(screen);
        ScreenSetupGateUi ui(screen, h.scope->container(), h.scope->navigator());
        const auto closed = std::make_shared<bool>(false);
        ui.showSetupRequiredDialog(c.status).then(screen, [closed](Result<Done>) { *closed = true; });
        QObject *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            dialog = findNamed<QObject>(h.view->rootObject(), "setupRequiredDialog");
            return dialog && dialog->property("opened").toBool();
        }));
        QQuickItem *reason = findItem(h.view->contentItem(), "setupRequiredReason");
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->isVisible(), !c.reason.isEmpty());
        EXPECT_EQ(reason->property("text").toString(), c.reason);
        // A click outside does not close it.
        QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog->property("visible").toBool());
        EXPECT_FALSE(*closed);
        clickItem(*h.view, findItem(h.view->contentItem(), "setupRequiredGotIt"));
        ASSERT_TRUE(waitUntil([&] { return *closed; }));
        EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
    }
}

// The proxy step says which programs a session filters, read again when the
// step comes into view and after the start.
TEST_F(SetupWizardPageTest, TheProxyStepSaysWhichProgramsASessionFilters)
{
    host->answer("startProxy", false);
    // Meanwhile the daemon said it cannot redirect, and there is no gsettings.
    QQuickItem *proxy = openProxyStep("none", "No redirector, no gsettings.");
    ASSERT_TRUE(proxy);
    // The second of the steps shown, whichever are left out.
    EXPECT_EQ(findItem(proxy, "stepPageNumber")->property("text").toString(), QStringLiteral("02"));
    const auto statusLine = [&] { return findItem(proxy, "setupStepStatus")->property("text").toString(); };
    const QString none = "No redirector, no gsettings. A session would filter nothing, so none can start.";
    ASSERT_TRUE(waitUntil([&] { return statusLine() == none; })) << statusLine().toStdString();
    clickItem(*h->view, findItem(proxy, "setupStepPrimary"));
    ASSERT_TRUE(waitUntil([&] { return host->methods().contains("startProxy") && !wizard->setup()->proxyBusy(); }));
    EXPECT_FALSE(wizard->setup()->proxyDone());
    EXPECT_EQ(statusLine(), none);

    // A daemon that redirects: the start works and the step says so.
    host->answer("startProxy", true);
    host->status(true, true, true, "redirector");
    clickItem(*h->view, findItem(proxy, "setupStepPrimary"));
    ASSERT_TRUE(waitUntil([&] { return wizard->setup()->proxyDone(); }));
    EXPECT_EQ(statusLine(),
        QStringLiteral("Sessions filter every program you run: their web connections go through Tarnwick."));
    EXPECT_EQ(findItem(proxy, "setupStepChip")->property("text").toString(), QStringLiteral("Works"));
}

// Pictures of the proxy step for each mechanism, for a look by eye; only
// with TWK_SHOTS_DIR.
TEST_F(SetupWizardPageTest, ProxyStepScreenshots)
{
    const QString dir = qEnvironmentVariable("TWK_SHOTS_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "TWK_SHOTS_DIR not set";
    app::loadFonts(QStringLiteral(TWK_TEST_FONTS_DIR));
    QDir().mkpath(dir);
    const struct {
        const char *name;
        const char *word;
        bool started;
    } shots[] = {{"redirector", "redirector", true}, {"desktop-proxy", "desktop-proxy", true}, {"none", "none", false}};
    for (const auto &shot : shots) {
        SCOPED_TRACE(shot.name);
        host->answer("startProxy", shot.started);
        const QString reason = QStringLiteral(
            "Tarnwick cannot filter a session on this computer: the background service cannot redirect web traffic "
            "(it does not run as root, or nftables is missing), and GNOME's proxy settings cannot be switched "
            "(gsettings or its org.gnome.system.proxy schema is missing).");
        QQuickItem *proxy = openProxyStep(shot.word, shot.started ? QString() : reason);
        ASSERT_TRUE(proxy);
        h->view->resize(1280, 800);
        clickItem(*h->view, findItem(proxy, "setupStepPrimary"));
        ASSERT_TRUE(
            waitUntil([&] { return !wizard->setup()->proxyBusy() && !wizard->setup()->captureText().isEmpty(); }));
        // A started proxy completes the steps: the pager jumps to the last page; back to the step.
        QObject *pager = findNamed<QObject>(h->view->rootObject(), "setupWizardPager");
        if (shot.started) {
            ASSERT_TRUE(waitUntil([&] { return pager->property("currentIndex").toInt() == 3; }));
            QMetaObject::invokeMethod(pager, "goToPage", Q_ARG(QVariant, 2));
            ASSERT_TRUE(waitUntil([&] { return pager->property("currentIndex").toInt() == 2; }));
        }
        waitUntil([] { return false; }, 900); // let the slide and the chip settle
        h->view->grabWindow().save(dir + "/proxy-step-" + shot.name + ".png");
        h.reset();
    }
}

} // namespace
} // namespace twk::setup
