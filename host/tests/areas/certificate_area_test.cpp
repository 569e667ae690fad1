#include "areas/certificate_area.h"

#include "channels/method_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>

using namespace twk::host;
using namespace twk::channels;

namespace {

struct Case {
    const char *name;
    std::optional<certs::InstallError> outcome;
    bool expectValue;
    const char *code;
};

} // namespace

TEST(CertificateArea, AnswersWithTheInstallersOutcomeAfterRunningItOffTheMainThread)
{
    const Case cases[] = {
        {"installed", std::nullopt, true, ""},
        {"refused", certs::InstallError {"CERT_AUTH_CANCELLED", "cancelled"}, false, "CERT_AUTH_CANCELLED"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> offMainThread = false;
        QString seenPem;
        CertificateArea area([&](const QString &pem) {
            offMainThread = QThread::currentThread() != QCoreApplication::instance()->thread();
            seenPem = pem;
            return c.outcome;
        });
        ChannelMessenger messenger;
        messenger.setMethodCallHandler("certs", [&](const MethodCall &call, ChannelReply reply) {
            area.installCertificate(call.arguments.toString(), reply);
        });
        std::optional<ChannelResult> result;
        QObject context;
        MethodChannel("certs", &messenger)
            .invokeMethod(
                "installCertificate", QStringLiteral("PEM"), &context, [&](const ChannelResult &r) { result = r; });
        QDeadlineTimer deadline(5000);
        while (!result && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        ASSERT_TRUE(result);
        EXPECT_TRUE(offMainThread);
        EXPECT_EQ(seenPem, QStringLiteral("PEM"));
        EXPECT_EQ(result->isValue(), c.expectValue);
        if (!c.expectValue) {
            EXPECT_EQ(result->error().code, QString::fromLatin1(c.code));
        }
    }
}
