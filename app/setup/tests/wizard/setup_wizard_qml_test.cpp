#include "channels/method_channel.h"
#include "controller/setup_controller.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"
#include "setup_scene.h"
#include "support/qml_harness.h"
#include "support/setup_fakes.h"
#include "support/test_support.h"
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

TEST(SetupWizardQml, EveryPieceLoadsWithoutWarnings)
{
    // A scene, and the popup it opens (none for plain items).
    const std::pair<const char *, const char *> scenes[] = {
        {"Column { SetupStatusChip { text: \"Required\" } SetupStatusChip { done: true; text: \"Enabled\" }"
         " StepSuccessCard {} LocalCertificateInfoCard {} GradientText { plainText: \"Welcome to Tarnwick\" }"
         " TutorialVideoTile { asset: \"welcome/install-ca\" } }",
            nullptr},
        {"Row { SetupStepButton { text: \"Activate Proxy\"; iconName: \"bolt\" }"
         " SetupStepButton { text: \"Activate Proxy\"; busy: true }"
         " SetupStepButton { text: \"Activate Proxy\"; hasAction: false }"
         " SetupSecondaryButton { text: \"Open Settings\" } BeginButton {} }",
            nullptr},
        {"Item { SetupWizardController { id: w }"
         " Column { anchors.fill: parent;"
         "  NetworkExtensionStepPage { width: parent.width; height: 300; setup: w.setup }"
         "  BackgroundServiceStepPage { width: parent.width; height: 300; setup: w.setup } } }",
            nullptr},
        {"Item { SetupWizardController { id: w }"
         " Column { anchors.fill: parent;"
         "  CertificateAuthorityStepPage { width: parent.width; height: 360; setup: w.setup }"
         "  ProxyStepPage { width: parent.width; height: 300; setup: w.setup } } }",
            nullptr},
        {"Row { WelcomeStepPage { width: 600; height: 600 } AllSetStepPage { width: 600; height: 600 } }", nullptr},
        {"Item { ExitSetupDialog { id: d } Timer { running: true; interval: 1; onTriggered: d.open() } }",
            "exitSetupDialog"},
        {"Item { Loader { id: l; source: \"qrc:/qt/qml/Tarnwick/Setup/qml/SetupRequiredDialog.qml\" }"
         " Timer { running: true; interval: 1; onTriggered: l.item.open() } }",
            "setupRequiredDialog"},
    };
    for (const auto &[scene, popup] : scenes) {
        QmlHarness h;
        ASSERT_TRUE(showSetupScene(h, QString::fromUtf8(scene))) << scene << h.problems().join('\n').toStdString();
        if (popup) {
            EXPECT_TRUE(waitUntil([&] {
                QObject *found = findNamed<QObject>(h.view->contentItem(), popup);
                return found && found->property("opened").toBool();
            })) << popup;
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(h.problems().isEmpty()) << scene << ": " << h.problems().join('\n').toStdString();
    }
}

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

} // namespace
} // namespace twk::setup
