#include "controller/setup_controller.h"
#include "root/app_navigator.h"
#include "support/log_capture.h"
#include "support/setup_fakes.h"
#include "support/test_support.h"
#include "wizard/setup_gate.h"
#include "wizard/setup_routes.h"
#include "wizard/setup_steps.h"
#include "wizard/setup_wizard_controller.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace twk::setup {
namespace {

using test::FakeSetupDaemon;
using test::FakeSetupHost;
using test::outcome;
using test::waitUntil;

const QString kHome = QStringLiteral("/main");

// A wizard page pushed over the home route, on a fake host and daemon.
class SetupWizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        navigator.pushNamed(kHome);
        navigator.pushNamed(SetupRoutes::kWizard);
        ASSERT_EQ(navigator.currentRoute(), SetupRoutes::kWizard);
    }
    void open(bool ne, bool ca, bool daemonEnabled)
    {
        host.status(ne, ca, daemonEnabled);
        wizard = std::make_unique<SetupWizardController>();
        wizard->setServices({nullptr, &navigator});
        wizard->setup()->setHost(&host.messenger, daemon.url());
        QObject::connect(wizard.get(), &SetupWizardController::moveToPageRequested, [this](int i) { moves << i; });
        QObject::connect(wizard.get(), &SetupWizardController::exitConfirmationRequested, [this] { ++exitQuestions; });
        wizard->start();
        ASSERT_TRUE(waitUntil([this] { return wizard->ready() || !wizard->mounted(); }));
    }

    FakeSetupHost host;
    FakeSetupDaemon daemon;
    root::AppNavigator navigator;
    std::unique_ptr<SetupWizardController> wizard;
    QList<int> moves;
    int exitQuestions = 0;
};

TEST_F(SetupWizardTest, TheStepsFollowTheLiveStatus)
{
    struct Case {
        const char *name;
        bool ne, ca, daemon;
        QStringList pages;
        QVariantMap labels; // the steps shown are numbered in order, from 01
    };
    const QList<Case> cases {
        {"nothing set up", false, false, false,
            {"WelcomeStepPage", "NetworkExtensionStepPage", "BackgroundServiceStepPage", "CertificateAuthorityStepPage",
                "ProxyStepPage", "AllSetStepPage"},
            {{"NetworkExtensionStepPage", "01"}, {"BackgroundServiceStepPage", "02"},
                {"CertificateAuthorityStepPage", "03"}, {"ProxyStepPage", "04"}}},
        // The background service left out (the run command registers it).
        {"background service running", false, false, true,
            {"WelcomeStepPage", "NetworkExtensionStepPage", "CertificateAuthorityStepPage", "ProxyStepPage",
                "AllSetStepPage"},
            {{"NetworkExtensionStepPage", "01"}, {"CertificateAuthorityStepPage", "02"}, {"ProxyStepPage", "03"}}},
        {"only the certificate missing", true, false, true,
            {"WelcomeStepPage", "CertificateAuthorityStepPage", "AllSetStepPage"},
            {{"CertificateAuthorityStepPage", "01"}}},
        // The proxy step goes with the network-extension step, whatever else is ready.
        {"network extension missing", false, true, true,
            {"WelcomeStepPage", "NetworkExtensionStepPage", "ProxyStepPage", "AllSetStepPage"},
            {{"NetworkExtensionStepPage", "01"}, {"ProxyStepPage", "02"}}},
        {"daemon missing", true, true, false, {"WelcomeStepPage", "BackgroundServiceStepPage", "AllSetStepPage"},
            {{"BackgroundServiceStepPage", "01"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.ne, c.ca, c.daemon);
        EXPECT_TRUE(wizard->mounted());
        EXPECT_EQ(wizard->stepPages(), c.pages);
        EXPECT_EQ(wizard->stepLabels(), c.labels);
        EXPECT_EQ(navigator.currentRoute(), SetupRoutes::kWizard);
        // Only the welcome and the all-set steps are done from the start.
        QVariantList done;
        for (const QString &page : c.pages)
            done << (page == "WelcomeStepPage" || page == "AllSetStepPage");
        EXPECT_EQ(wizard->stepsDone(), done);
    }
}

TEST_F(SetupWizardTest, EverythingReadyClosesBeforeAnyPage)
{
    open(true, true, true);
    EXPECT_FALSE(wizard->mounted());
    EXPECT_FALSE(wizard->ready());
    EXPECT_EQ(navigator.routeNames(), QStringList {kHome});
}

TEST_F(SetupWizardTest, TheAllSetStepStaysUnlessTheProxyIsDoneToo)
{
    SetupController controller;
    const auto pages = [&] {
        QStringList out;
        for (const SetupStep &s : buildSetupSteps(controller)) {
            if (s.isIncluded)
                out << setupStepPageName(s.page);
        }
        return out;
    };
    EXPECT_EQ(pages().size(), 6);
    // isDone is read anew: the list built before follows the controller.
    const QList<SetupStep> built = buildSetupSteps(controller);
    FakeSetupHost host;
    host.answer("startProxy", true);
    controller.setHost(&host.messenger, QUrl());
    ASSERT_TRUE(outcome(controller.startProxyStep()));
    EXPECT_TRUE(built[4].isDone());
    EXPECT_FALSE(built[1].isDone());
}

TEST_F(SetupWizardTest, WhenAllButTheLastStepAreDoneThePagerJumpsOnce)
{
    daemon.onCommand = [](const QJsonObject &) {
        return QList<QJsonObject> {{{"Action", "GET_CERT"}, {"Success", true}, {"Message", "PEM"}}};
    };
    open(true, false, true);
    ASSERT_EQ(wizard->stepPages().size(), 3);
    ASSERT_TRUE(outcome(wizard->setup()->installCertificateAuthority()));
    ASSERT_TRUE(wizard->setup()->caDone());
    ASSERT_TRUE(waitUntil([this] { return !moves.isEmpty(); }));
    EXPECT_EQ(moves, QList<int> {2});
    // Later changes do not jump again.
    wizard->setup()->notifySetupListeners();
    QCoreApplication::processEvents();
    EXPECT_EQ(moves, QList<int> {2});
    EXPECT_EQ(wizard->stepsDone(), (QVariantList {true, true, true}));
}

TEST_F(SetupWizardTest, FinishAsksWhileStepsAreLeft)
{
    open(true, false, true);
    wizard->finish();
    EXPECT_EQ(exitQuestions, 1);
    EXPECT_TRUE(wizard->mounted());
    // "Continue Setup" keeps the wizard where it was.
    wizard->exitDialogAnswered(false);
    EXPECT_TRUE(wizard->mounted());
    EXPECT_EQ(navigator.currentRoute(), SetupRoutes::kWizard);
    // "Exit Anyway" closes it.
    wizard->finish();
    wizard->exitDialogAnswered(true);
    EXPECT_FALSE(wizard->mounted());
    EXPECT_EQ(navigator.routeNames(), QStringList {kHome});
}

TEST_F(SetupWizardTest, FinishClosesAtOnceWhenEveryStepIsDoneOrNoListExists)
{
    // Before the status is read there is no list yet.
    host.hold("checkSetupStatus");
    wizard = std::make_unique<SetupWizardController>();
    wizard->setServices({nullptr, &navigator});
    wizard->setup()->setHost(&host.messenger, daemon.url());
    wizard->start();
    wizard->finish();
    EXPECT_FALSE(wizard->mounted());
    EXPECT_EQ(navigator.routeNames(), QStringList {kHome});

    navigator.pushNamed(SetupRoutes::kWizard);
    host.answer("startProxy", true);
    daemon.onCommand = [](const QJsonObject &) {
        return QList<QJsonObject> {{{"Action", "GET_CERT"}, {"Success", true}, {"Message", "PEM"}}};
    };
    open(true, false, true);
    ASSERT_TRUE(outcome(wizard->setup()->installCertificateAuthority()));
    wizard->finish();
    EXPECT_EQ(exitQuestions, 0);
    EXPECT_FALSE(wizard->mounted());
}

TEST_F(SetupWizardTest, ThePageGoingAwayCancelsTheHostsWaits)
{
    host.hold("awaitSystemExtensionEnabled");
    host.answer("installSystemExtension", QVariantMap {{"status", "pendingEnable"}});
    open(false, true, true);
    ASSERT_TRUE(outcome(wizard->setup()->installNetworkExtension()));
    wizard->setup()->installNetworkExtension();
    ASSERT_TRUE(waitUntil([this] { return host.held.contains("awaitSystemExtensionEnabled"); }));
    wizard.reset();
    ASSERT_TRUE(waitUntil([this] { return host.methods().contains("cancelAwaitSystemExtensionEnabled"); }));
    EXPECT_TRUE(host.methods().contains("cancelAwaitDaemonApproval"));
}

TEST_F(SetupWizardTest, OpeningTheWizardCompletesWhenItClosesItself)
{
    navigator.pop();
    host.status(true, false, true);
    Task<Done> shown = openSetupWizard(&navigator);
    ASSERT_EQ(navigator.currentRoute(), SetupRoutes::kWizard);
    wizard = std::make_unique<SetupWizardController>();
    wizard->setServices({nullptr, &navigator});
    wizard->setup()->setHost(&host.messenger, daemon.url());
    wizard->start();
    ASSERT_TRUE(waitUntil([this] { return wizard->ready(); }));
    wizard->finish();
    wizard->exitDialogAnswered(true);
    const auto closed = outcome(std::move(shown));
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->ok());
    // Without a navigator nothing opens, and the caller hears so.
    const auto refused = outcome(openSetupWizard(nullptr));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok());
}

} // namespace
} // namespace twk::setup
