// The whole set-up road on this machine: the session back end registers the
// staged daemon, the host's set-up status reports it, and App's live status
// sees the daemon answer on its WebSocket.
#include "../certs/fake_certutil.h"
#include "app_delegate.h"
#include "fake_gsettings.h"
#include "live_setup_status.h"
#include "platform/daemon/service_manager.h"
#include "channel_test_support.h"
#include "setup_fakes.h"

#include "channels/extensions_channel.h"
#include "twk/testing/test_pki.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace twk::host;
using twk::channels::ChannelMessenger;
using twk::channels::ChannelResult;
using twk::channels::ExtensionsChannel;
using twk::host::setup::test::callExtension;
using twk::host::setup::test::ScopedEnv;
using twk::host::setup::test::waitUntil;

namespace {

QVariant call(QQmlEngine &engine, const QString &method)
{
    return callExtension(engine, method, 30000);
}

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(SetupRoad, RegisteredDaemonShowsInTheHostStatusAndTheLiveStatus)
{
#ifndef TWK_TEST_DAEMON
    GTEST_SKIP() << "twk-daemon is not part of this build";
#else
    QTemporaryDir state, home, trust, shared;
    const QByteArray root = QByteArray::fromStdString(twk::testing::TestCa("Tarnwick").certPem());
    // The daemon finds its root in place and does not start an agent for it;
    // the system store and the user's NSS database hold it already.
    writeFile(home.filePath("twk-focus-agent-certs/Tarnwick-ca-cert.pem"), root);
    writeFile(trust.filePath("Tarnwick.crt"), root);
    twk::host::testing::FakeCertutil certutil;
    certutil.hold(root);
    // The daemon runs as this user and cannot redirect: the desktop proxy captures.
    twk::host::setup::test::FakeGsettings gsettings;
    const quint16 port = freePort();

    ScopedEnv e1("TWK_HOST_STATE_DIR", state.path().toUtf8());
    ScopedEnv e2("TWK_SERVICE_MANAGER", "session");
    ScopedEnv e3("TWK_BUNDLE_PATH", TWK_TEST_BUNDLE);
    ScopedEnv e4("TWK_DAEMON_HOME", home.path().toUtf8());
    ScopedEnv e5("TWK_DAEMON_PORT", QByteArray::number(port));
    ScopedEnv e6("TWK_SHARED_CERT_PATH", shared.filePath("copy.pem").toUtf8());
    ScopedEnv e7("TWK_TRUST_DIR", trust.path().toUtf8());
    ScopedEnv e8("TWK_USER_TRUST_DIR", "");
    ScopedEnv e9("TWK_GSETTINGS", gsettings.program().toUtf8());
    ScopedEnv e10("TWK_DAEMON_LOG", "stderr");
    // The machine's nftables are no test's: the daemon cannot redirect, as without root.
    ScopedEnv e11("TWK_NFT", "/bin/false");
    ScopedEnv e12("TWK_CERTUTIL", certutil.program().toUtf8());
    ScopedEnv e13("TWK_NSS_DB", certutil.db().toUtf8());

    QQmlEngine engine;
    auto delegate = std::make_shared<AppDelegate>();
    delegate->applicationDidFinishLaunching(&engine);

    EXPECT_EQ(call(engine, "installSystemExtension"), QVariant(QVariantMap {{"status", "enabled"}}));
    const QVariant installed = call(engine, "installDaemon");
    EXPECT_EQ(installed.toMap().value("status"), QVariant("enabled")) << installed.toString().toStdString();

    std::optional<twk::setup::SetupStatus> live;
    twk::setup::LiveSetupStatus reader(
        ChannelMessenger::of(&engine), QUrl(QStringLiteral("ws://localhost:%1/ws").arg(port)));
    // The daemon needs a moment after its registration to listen.
    EXPECT_TRUE(waitUntil(
        [&] {
            live.reset();
            reader.readLiveSetupStatus([&](twk::setup::SetupStatus s) { live = s; });
            return waitUntil([&] { return live.has_value(); }, 5000) && live->daemon();
        },
        30000));
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->ne());
    EXPECT_TRUE(live->ca());
    EXPECT_TRUE(live->daemon());
    EXPECT_EQ(call(engine, "checkSetupStatus").toMap().value("captureMechanism"), QVariant("desktop-proxy"));

    const auto manager = daemon::makeServiceManager(daemon::ServiceManagerSettings::fromEnvironment());
    EXPECT_FALSE(manager->unregisterService());
    EXPECT_EQ(manager->status(), daemon::ServiceStatus::NotRegistered);
#endif
}
