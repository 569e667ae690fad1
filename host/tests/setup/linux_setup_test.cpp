#include "app_delegate.h"
#include "fake_gsettings.h"
#include "platform/setup/setup_operations.h"
#include "channel_test_support.h"
#include "setup_fakes.h"

#include "channels/extensions_channel.h"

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

// The real layers on `state`, with no gsettings and no trusted root.
twk::host::setup::SetupDependencies realDependenciesWithoutGsettings(const QTemporaryDir &state, LogCollector &log)
{
    twk::host::setup::SetupSettings settings;
    settings.stateDir = state.path();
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
        (QVariantMap {{"networkExtensionEnabled", true}, {"rootCAInstalled", false}, {"daemonEnabled", false}}));

    EXPECT_EQ(call(engine, "stopProxy"), QVariant(true));
    EXPECT_EQ(g.get("org.gnome.system.proxy", "mode"), "'auto'");
    EXPECT_EQ(g.get("org.gnome.system.proxy.http", "host"), "'proxy.corp'");
}

TEST(LinuxSetup, ActivationWithoutGsettingsKeepsTheRecordAlone)
{
    QTemporaryDir state;
    LogCollector log;
    auto deps = realDependenciesWithoutGsettings(state, log);
    OperationsChannel harness(twk::host::setup::SetupOperations::create(deps));
    EXPECT_EQ(harness.callValue("installSystemExtension"), QVariant(QVariantMap {{"status", "enabled"}}));
    QFile record(state.filePath("system-extension.json"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_TRUE(record.readAll().contains("\"proxyBackend\": \"record\""));
    EXPECT_EQ(harness.callValue("startProxy"), QVariant(true));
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
    OperationsChannel channel(twk::host::setup::SetupOperations::create(deps));
    EXPECT_EQ(channel.callValue("systemExtensionState"), QVariant("notInstalled"));
    EXPECT_EQ(log.count("[SysExtState] propertiesRequest failed: The system extension record is damaged"), 1);
    // With a saved configuration of ours the extension reads as approved and switched off.
    EXPECT_EQ(channel.callValue("startProxy"), QVariant(true));
    EXPECT_EQ(channel.callValue("systemExtensionState"), QVariant("approvedDisabled"));
}
