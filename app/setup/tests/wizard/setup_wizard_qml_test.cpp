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
    host->answer("installSystemExtension", QVariantMap {{"status", "enabled"}});
    host->answer("startProxy", false);
    show(false, true, true);
    ASSERT_EQ(wizard->stepPages(), QStringList({"WelcomeStepPage", "NetworkExtensionStepPage", "ProxyStepPage", "AllSetStepPage"}));
    QObject *pager = findNamed<QObject>(h->view->rootObject(), "setupWizardPager");
    ASSERT_TRUE(pager);
    QMetaObject::invokeMethod(pager, "goToPage", Q_ARG(QVariant, 1));
    ASSERT_TRUE(waitUntil([&] { return pager->property("currentIndex").toInt() == 1; }));
    clickItem(*h->view, findItem(item("enableNetworkExtensionCard"), "setupStepPrimary"));
    ASSERT_TRUE(waitUntil([&] { return wizard->setup()->neDone(); }));

    // Meanwhile the daemon said it cannot redirect, and there is no gsettings.
    host->status(false, true, true, "none", "No redirector, no gsettings.");
    QMetaObject::invokeMethod(pager, "goToPage", Q_ARG(QVariant, 2));
    ASSERT_TRUE(waitUntil([&] { return pager->property("currentIndex").toInt() == 2; }));
    QQuickItem *proxy = item("proxyStepPage");
    ASSERT_TRUE(proxy);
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
    EXPECT_EQ(statusLine(), QStringLiteral("Sessions filter every program you run: their web connections go through Tarnwick."));
    EXPECT_EQ(findItem(proxy, "setupStepChip")->property("text").toString(), QStringLiteral("Active"));
}


} // namespace
} // namespace twk::setup
