#include "extensions_channel_handler.h"

#include "channels/extensions_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

using namespace twk::host;
using namespace twk::channels;

namespace {

// Records which operation the dispatcher chose and with what, and answers
// with the operation's name.
class RecordingOperations : public HostOperations {
public:
    QString op;
    QVariant arg;

    void record(const QString &name, ChannelReply reply, QVariant a = {})
    {
        op = name;
        arg = a;
        reply.success(name);
    }
    void installSystemExtension(ChannelReply r) override { record("installSystemExtension", r); }
    void systemExtensionState(ChannelReply r) override { record("systemExtensionState", r); }
    void awaitSystemExtensionEnabled(qint64 t, ChannelReply r) override { record("awaitSystemExtensionEnabled", r, t); }
    void cancelAwaitSystemExtensionEnabled(ChannelReply r) override { record("cancelAwaitSystemExtensionEnabled", r); }
    void installDaemon(ChannelReply r) override { record("installDaemon", r); }
    void forceDaemonReregister(ChannelReply r) override { record("forceDaemonReregister", r); }
    void awaitDaemonApproval(qint64 t, ChannelReply r) override { record("awaitDaemonApproval", r, t); }
    void cancelAwaitDaemonApproval(ChannelReply r) override { record("cancelAwaitDaemonApproval", r); }
    void installCertificate(const QString &pem, ChannelReply r) override { record("installCertificate", r, pem); }
    void certificatePasswordPrompts(ChannelReply r) override { record("certificatePasswordPrompts", r); }
    void startProxy(ChannelReply r) override { record("startProxy", r); }
    void stopProxy(ChannelReply r) override { record("stopProxy", r); }
    void openSystemPreferences(const MethodCall &c, ChannelReply r) override
    {
        record("openSystemPreferences", r, c.arguments);
    }
    void listRunningBrowsers(ChannelReply r) override { record("listRunningBrowsers", r); }
    void terminateBrowsers(const QStringList &ids, ChannelReply r) override { record("terminateBrowsers", r, ids); }
    void activateApplication(const QString &id, ChannelReply r) override { record("activateApplication", r, id); }
    void checkSetupStatus(ChannelReply r) override { record("checkSetupStatus", r); }
    void detectFirefox(ChannelReply r) override { record("detectFirefox", r); }
    void importCertificateIntoFirefox(const QString &pem, const QStringList &ids, ChannelReply r) override
    {
        record("importCertificateIntoFirefox", r, QVariantList {pem, ids});
    }
};

struct Harness {
    ChannelMessenger messenger;
    std::shared_ptr<RecordingOperations> ops = std::make_shared<RecordingOperations>();
    ExtensionsChannel client {&messenger};
    QObject context;

    Harness() { messenger.setMethodCallHandler(ExtensionsChannel::kName, ExtensionsChannelHandler(ops, &context)); }

    ChannelResult call(const QString &method, const QVariant &args)
    {
        std::optional<ChannelResult> result;
        int replies = 0;
        MethodChannel(ExtensionsChannel::kName, &messenger)
            .invokeMethod(method, args, &context, [&](const ChannelResult &r) {
                result = r;
                ++replies;
            });
        QDeadlineTimer deadline(5000);
        while (!result && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::processEvents();
        EXPECT_EQ(replies, 1) << method.toStdString();
        return result.value_or(ChannelResult::failure({"NO_REPLY", "", {}}));
    }
};

} // namespace

TEST(ExtensionsChannelHandler, EveryKnownMethodReachesItsOperation)
{
    const QStringList methods = {"installSystemExtension", "systemExtensionState", "awaitSystemExtensionEnabled",
        "cancelAwaitSystemExtensionEnabled", "installDaemon", "forceDaemonReregister", "awaitDaemonApproval",
        "cancelAwaitDaemonApproval", "startProxy", "stopProxy", "openSystemPreferences", "listRunningBrowsers",
        "terminateBrowsers", "activateApplication", "checkSetupStatus", "detectFirefox", "certificatePasswordPrompts"};
    Harness h;
    for (const QString &m : methods) {
        const ChannelResult r = h.call(m, QVariant());
        ASSERT_TRUE(r.isValue()) << m.toStdString();
        EXPECT_EQ(r.value().toString(), m);
        EXPECT_EQ(h.ops->op, m);
    }
}

TEST(ExtensionsChannelHandler, ArgumentTable)
{
    struct Case {
        const char *name;
        QString method;
        QVariant args;
        QVariant expected;
    } cases[] = {
        {"await without args", "awaitDaemonApproval", QVariant(), qint64(300)},
        {"await with number", "awaitDaemonApproval", QVariantMap {{"timeoutSeconds", 12}}, qint64(12)},
        {"await with zero", "awaitSystemExtensionEnabled", QVariantMap {{"timeoutSeconds", 0}}, qint64(0)},
        {"await negative", "awaitSystemExtensionEnabled", QVariantMap {{"timeoutSeconds", qint64(-5)}}, qint64(-5)},
        {"await text number", "awaitDaemonApproval", QVariantMap {{"timeoutSeconds", "60"}}, qint64(300)},
        {"await double", "awaitDaemonApproval", QVariantMap {{"timeoutSeconds", 60.0}}, qint64(300)},
        {"await bool", "awaitDaemonApproval", QVariantMap {{"timeoutSeconds", true}}, qint64(300)},
        {"await list args", "awaitDaemonApproval", QVariantList {60}, qint64(300)},
        {"await hash args", "awaitDaemonApproval", QVariantHash {{"timeoutSeconds", 7}}, qint64(7)},
        {"pem empty", "installCertificate", QVariantMap {{"pem", ""}}, QString("")},
        {"pem text", "installCertificate", QVariantMap {{"pem", "-----BEGIN"}}, QString("-----BEGIN")},
        {"ids list", "terminateBrowsers", QVariantMap {{"bundleIds", QVariantList {"a", "b"}}}, QStringList {"a", "b"}},
        {"ids string list", "terminateBrowsers", QVariantMap {{"bundleIds", QStringList {"c"}}}, QStringList {"c"}},
        {"ids with number", "terminateBrowsers", QVariantMap {{"bundleIds", QVariantList {"a", 3}}}, QStringList {}},
        {"ids missing", "terminateBrowsers", QVariantMap {}, QStringList {}},
        {"ids not list", "terminateBrowsers", QVariantMap {{"bundleIds", "a"}}, QStringList {}},
        {"bundle id", "activateApplication", QVariantMap {{"bundleId", "org.mozilla.firefox"}},
            QString("org.mozilla.firefox")},
        {"bundle id missing", "activateApplication", QVariant(), QString("")},
        {"bundle id number", "activateApplication", QVariantMap {{"bundleId", 5}}, QString("")},
        {"profile import", "importCertificateIntoFirefox",
            QVariantMap {{"pem", "P"}, {"ids", QVariantList {"org.mozilla.firefox"}}},
            QVariantList {QString("P"), QStringList {"org.mozilla.firefox"}}},
        {"profile import without ids", "importCertificateIntoFirefox", QVariantMap {{"pem", "P"}},
            QVariantList {QString("P"), QStringList {}}},
    };
    Harness h;
    for (const Case &c : cases) {
        h.ops->arg = QVariant();
        const ChannelResult r = h.call(c.method, c.args);
        ASSERT_TRUE(r.isValue()) << c.name;
        EXPECT_EQ(h.ops->arg, c.expected) << c.name;
    }
}

TEST(ExtensionsChannelHandler, MissingPemIsInvalidArgs)
{
    Harness h;
    for (const QVariant &args : {QVariant(), QVariant(QVariantMap {{"pem", QVariant()}}),
             QVariant(QVariantMap {{"pem", 42}}), QVariant(QStringLiteral("pem"))}) {
        h.ops->op.clear();
        for (const char *method : {"installCertificate", "importCertificateIntoFirefox"}) {
            const ChannelResult r = h.call(method, args);
            ASSERT_TRUE(r.isError()) << method;
            EXPECT_EQ(r.error().code, QStringLiteral("INVALID_ARGS"));
            EXPECT_EQ(r.error().message, QStringLiteral("Missing pem argument"));
            EXPECT_FALSE(r.error().details.isValid());
            EXPECT_TRUE(h.ops->op.isEmpty());
        }
    }
}

TEST(ExtensionsChannelHandler, UnknownOrMiscasedNamesAreNotImplemented)
{
    Harness h;
    for (const char *name : {"startproxy", "StartProxy", "installCertificate ", "", "hasUpdateAvailable"}) {
        h.ops->op.clear();
        EXPECT_TRUE(h.call(name, QVariant()).isNotImplemented()) << name;
        EXPECT_TRUE(h.ops->op.isEmpty()) << name;
    }
}

TEST(ExtensionsChannelHandler, OpenSystemPreferencesGetsTheWholeCall)
{
    Harness h;
    const QVariantMap args {{"pane", "network"}, {"anchor", "proxies"}};
    ASSERT_TRUE(h.call("openSystemPreferences", args).isValue());
    EXPECT_EQ(h.ops->arg.toMap(), args);
}
