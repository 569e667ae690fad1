#include "app_delegate.h"

#include "channels/extensions_channel.h"
#include "fake_tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlEngine>

using namespace twk::host;
using namespace twk::host::testing;
using namespace twk::channels;

namespace {

ChannelResult callOn(QQmlEngine &engine, const QString &method, const QVariant &args)
{
    auto result = std::make_shared<std::optional<ChannelResult>>();
    QObject context;
    MethodChannel(ExtensionsChannel::kName, ChannelMessenger::of(&engine))
        .invokeMethod(method, args, &context, [result](const ChannelResult &r) { *result = r; });
    waitUntil([&] { return result->has_value(); });
    return result->value_or(ChannelResult::failure({"NO_REPLY", "", {}}));
}

} // namespace

// The channel reaches the real operations; the environment points them at a
// bundle without the launch plist, so nothing is registered.
TEST(DaemonChannel, OperationsAnswerThroughTheExtensionsChannel)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath("Tarnwick.app/Contents/MacOS")));
    const std::pair<const char *, QString> env[] = {
        {"TWK_SERVICE_MANAGER", "session"},
        {"TWK_BUNDLE_PATH", root.filePath("Tarnwick.app")},
        {"TWK_HOST_STATE_DIR", root.filePath("state")},
        {"TWK_SETTINGS_OPENER", root.filePath("no-settings-app")},
        {"TWK_CERT_TMPDIR", root.path()},
    };
    for (const auto &[name, value] : env)
        qputenv(name, value.toLocal8Bit());

    QQmlEngine engine;
    auto delegate = std::make_shared<AppDelegate>();
    delegate->applicationDidFinishLaunching(&engine);

    const ChannelResult install = callOn(engine, "installDaemon", QVariant());
    ASSERT_TRUE(install.isValue());
    EXPECT_EQ(install.value().toMap().value("status"), "notFound");
    // A time-out given as text waits the default time, but the missing plist answers at once.
    const ChannelResult wait = callOn(engine, "awaitDaemonApproval", QVariantMap {{"timeoutSeconds", "5"}});
    ASSERT_TRUE(wait.isValue());
    EXPECT_EQ(wait.value().toMap(),
        (QVariantMap {{"status", "notFound"}, {"message", "Daemon plist missing from app bundle."}}));
    EXPECT_EQ(callOn(engine, "cancelAwaitDaemonApproval", QVariant()).value(), QVariant(true));

    const ChannelResult open =
        callOn(engine, "openSystemPreferences", QVariantMap {{"pane", "com.apple.preference.general"}});
    ASSERT_TRUE(open.isError());
    EXPECT_EQ(open.error().code, "OPEN_FAILED");
    EXPECT_EQ(open.error().message, "Could not construct URL for pane: com.apple.preference.general");

    const ChannelResult cert = callOn(engine, "installCertificate", QVariantMap {{"pem", "not a certificate"}});
    ASSERT_TRUE(cert.isError());
    EXPECT_EQ(cert.error().code, "CERT_PARSE_FAILED");
    EXPECT_EQ(cert.error().message, "Invalid certificate data");
    EXPECT_TRUE(QDir(root.path()).entryList({"twk-ca-*"}, QDir::Files).isEmpty());

    for (const auto &[name, value] : env)
        qunsetenv(name);
}
