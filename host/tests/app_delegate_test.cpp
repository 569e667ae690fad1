#include "app_delegate.h"

#include "channels/extensions_channel.h"
#include "channels/updater_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlEngine>

using namespace twk::host;
using namespace twk::channels;

namespace {

ChannelResult callOn(QQmlEngine &engine, const QString &channel, const QString &method, const QVariant &args)
{
    std::optional<ChannelResult> result;
    QObject context;
    MethodChannel(channel, ChannelMessenger::of(&engine)).invokeMethod(method, args, &context, [&](const auto &r) {
        result = r;
    });
    QDeadlineTimer deadline(5000);
    while (!result && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return result.value_or(ChannelResult::failure({"NO_REPLY", "", {}}));
}

} // namespace

TEST(AppDelegate, ChannelsOpenOnTheEngineWhenLaunchingFinishes)
{
    QQmlEngine engine;
    auto delegate = std::make_shared<AppDelegate>();
    // A call made before launching finished waits for the handler.
    std::optional<ChannelResult> early;
    QObject context;
    ExtensionsChannel(ChannelMessenger::of(&engine)).invoke("activateApplication", &context, [&](const auto &r) {
        early = r;
    });
    QCoreApplication::processEvents();
    EXPECT_FALSE(early);
    delegate->applicationDidFinishLaunching(&engine);
    QDeadlineTimer deadline(5000);
    while (!early && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    ASSERT_TRUE(early && early->isValue());
    EXPECT_EQ(early->value(), QVariant(false));
}

TEST(AppDelegate, PlatformOperationsAnswerNotImplementedUntilBuilt)
{
    QQmlEngine engine;
    auto delegate = std::make_shared<AppDelegate>();
    delegate->applicationDidFinishLaunching(&engine);
    const ChannelResult pem = callOn(engine, ExtensionsChannel::kName, "installCertificate", QVariant());
    ASSERT_TRUE(pem.isError());
    EXPECT_EQ(pem.error().code, QStringLiteral("INVALID_ARGS"));
}

TEST(AppDelegate, CaptureSocketFollowsTheDaemonHome)
{
    qputenv("TWK_DAEMON_HOME", "/tmp/twk-home");
    EXPECT_EQ(AppDelegate::captureSocketPath(), QStringLiteral("/tmp/twk-home/twk-agent.sock"));
    qunsetenv("TWK_DAEMON_HOME");
    EXPECT_EQ(AppDelegate::captureSocketPath(), QStringLiteral("/var/lib/twk-daemon/twk-agent.sock"));
    EXPECT_EQ(AppDelegate::kNetworkExtensionIdentifier, QStringLiteral("com.brackwell.tarnwick.redirector"));
}
