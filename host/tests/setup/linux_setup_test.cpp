#include "app_delegate.h"
#include "fake_gsettings.h"
#include "platform/setup/setup_operations.h"
#include "channel_test_support.h"
#include "setup_fakes.h"

#include "channels/extensions_channel.h"
#include "twk/common/capture_contract.h"

#include <gtest/gtest.h>

#include <QQmlEngine>

using namespace twk::host;
using namespace twk::host::setup::test;
using twk::channels::ChannelMessenger;
using twk::channels::ChannelResult;
using twk::channels::ExtensionsChannel;

namespace {

QVariant call(QQmlEngine &engine, const QString &method)
{
    return callExtension(engine, method);
}

// The real layers on `state`, with no gsettings and no trusted root; the
// daemon's capture record is "twk-capture" there.
twk::host::setup::SetupDependencies realDependenciesWithoutGsettings(const QTemporaryDir &state, LogCollector &log)
{
    twk::host::setup::SetupSettings settings;
    settings.stateDir = state.path();
    settings.captureStatePath = state.filePath("twk-capture");
    settings.gsettingsProgram = state.filePath("no-such-gsettings");
    settings.trustDir = state.filePath("absent");
    auto deps = twk::host::setup::SetupDependencies::real(settings);
    deps.log = log.sink();
    deps.daemonEnabled = [] { return false; };
    return deps;
}

} // namespace

// The real Linux layers on temporary directories and a fake gsettings: activation
// writes the record, the proxy switches the desktop settings and gives them back.
TEST(LinuxSetup, ActivationProxyAndStatusThroughTheChannel)
{
    FakeGsettings g;
    QTemporaryDir state, trust, daemonHome;
    ScopedEnv e1("TWK_HOST_STATE_DIR", state.path().toUtf8());
    ScopedEnv e2("TWK_GSETTINGS", g.program().toUtf8());
    ScopedEnv e3("TWK_TRUST_DIR", trust.filePath("absent").toUtf8());
    ScopedEnv e4("TWK_USER_TRUST_DIR", "");
    ScopedEnv e5("TWK_SERVICE_MANAGER", "session");
    ScopedEnv e6("TWK_DAEMON_HOME", daemonHome.path().toUtf8());
    ScopedEnv e7("TWK_SHARED_CERT_PATH", daemonHome.filePath("shared.pem").toUtf8());
    ScopedEnv e8("TWK_CERTUTIL", state.filePath("no-certutil").toUtf8());
    ScopedEnv e9("TWK_NSS_DB", state.filePath("nssdb").toUtf8());

    QQmlEngine engine;
    auto delegate = std::make_shared<AppDelegate>();
    delegate->applicationDidFinishLaunching(&engine);

    EXPECT_EQ(call(engine, "systemExtensionState"), QVariant("notInstalled"));
    EXPECT_EQ(call(engine, "installSystemExtension"), QVariant(QVariantMap {{"status", "enabled"}}));
    EXPECT_TRUE(QFile::exists(state.filePath("system-extension.json")));
    EXPECT_EQ(call(engine, "systemExtensionState"), QVariant("enabled"));
    // Activating again replaces the installed copy.
    EXPECT_EQ(call(engine, "installSystemExtension"), QVariant(QVariantMap {{"status", "enabled"}}));

    EXPECT_EQ(call(engine, "startProxy"), QVariant(true));
    EXPECT_EQ(g.get("org.gnome.system.proxy", "mode"), "'manual'");
    EXPECT_EQ(g.get("org.gnome.system.proxy.https", "port"), "8080");
    QFile prefs(state.filePath("network-extension-preferences.json"));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    const QByteArray saved = prefs.readAll();
    EXPECT_TRUE(saved.contains("com.brackwell.tarnwick.redirector"));
    EXPECT_TRUE(saved.contains(QDir(daemonHome.path()).filePath("twk-agent.sock").toUtf8()));

    const QVariantMap status = call(engine, "checkSetupStatus").toMap();
    EXPECT_EQ(status,
        (QVariantMap {{"networkExtensionEnabled", true}, {"rootCAInstalled", false}, {"daemonEnabled", false},
            {"captureMechanism", "desktop-proxy"}}));

    EXPECT_EQ(call(engine, "stopProxy"), QVariant(true));
    EXPECT_EQ(g.get("org.gnome.system.proxy", "mode"), "'auto'");
    EXPECT_EQ(g.get("org.gnome.system.proxy.http", "host"), "'proxy.corp'");
}

// Without gsettings only the daemon's redirector could capture. Before the
// daemon has said anything the activation goes through (the wizard installs
// the daemon after it), but no tunnel starts; once the daemon says it cannot
// redirect, the activation fails with the reason and the extension reads as absent.
TEST(LinuxSetup, WithoutGsettingsOnlyTheDaemonsRedirectorCouldCapture)
{
    QTemporaryDir state;
    LogCollector log;
    auto deps = realDependenciesWithoutGsettings(state, log);
    const std::string record = state.filePath("twk-capture").toStdString();
    OperationsChannel harness(twk::host::setup::SetupOperations::create(deps));

    EXPECT_EQ(harness.callValue("installSystemExtension"), QVariant(QVariantMap {{"status", "enabled"}}));
    QFile written(state.filePath("system-extension.json"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("\"captureMechanism\": \"none\""));
    EXPECT_EQ(harness.callValue("startProxy"), QVariant(false));
    EXPECT_TRUE(log.hasPrefix("[Proxy] Failed to start VPN tunnel: Tarnwick cannot filter a session on this "
                              "computer: the background service is not running"));
    QVariantMap status = harness.callValue("checkSetupStatus").toMap();
    EXPECT_EQ(status.value("networkExtensionEnabled"), QVariant(false));
    EXPECT_EQ(status.value("captureMechanism"), QVariant("none"));

    // This process stands in for a live daemon that cannot redirect.
    ASSERT_TRUE(twk::common::writeCaptureState(record, twk::common::CaptureMechanism::None));
    const QVariantMap refused = harness.callValue("installSystemExtension").toMap();
    EXPECT_EQ(refused.value("status"), QVariant("failed"));
    EXPECT_TRUE(refused.value("message").toString().contains("the background service cannot redirect web traffic"));
    EXPECT_EQ(harness.callValue("systemExtensionState"), QVariant("notInstalled"));
    status = harness.callValue("checkSetupStatus").toMap();
    EXPECT_EQ(status.value("captureMechanismReason"), refused.value("message"));

    // A daemon that redirects: the tunnel starts and the desktop is not needed.
    ASSERT_TRUE(twk::common::writeCaptureState(record, twk::common::CaptureMechanism::Redirector));
    EXPECT_EQ(harness.callValue("installSystemExtension"), QVariant(QVariantMap {{"status", "enabled"}}));
    EXPECT_EQ(harness.callValue("startProxy"), QVariant(true));
    EXPECT_EQ(harness.callValue("checkSetupStatus").toMap().value("captureMechanism"), QVariant("redirector"));
    EXPECT_EQ(harness.callValue("stopProxy"), QVariant(true));
    EXPECT_EQ(log.count("[Proxy] VPN tunnel stopped"), 1);
}

TEST(LinuxSetup, ADamagedExtensionRecordFallsBackToTheConfigurationCheck)
{
    QTemporaryDir state;
    QFile record(state.filePath("system-extension.json"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write("{ damaged");
    record.close();
    LogCollector log;
    auto deps = realDependenciesWithoutGsettings(state, log);
    ASSERT_TRUE(twk::common::writeCaptureState(
        state.filePath("twk-capture").toStdString(), twk::common::CaptureMechanism::Redirector));
    OperationsChannel channel(twk::host::setup::SetupOperations::create(deps));
    EXPECT_EQ(channel.callValue("systemExtensionState"), QVariant("notInstalled"));
    EXPECT_EQ(log.count("[SysExtState] propertiesRequest failed: The system extension record is damaged"), 1);
    // With a saved configuration of ours the extension reads as approved and switched off.
    EXPECT_EQ(channel.callValue("startProxy"), QVariant(true));
    EXPECT_EQ(channel.callValue("systemExtensionState"), QVariant("approvedDisabled"));
}
