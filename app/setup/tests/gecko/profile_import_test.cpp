#include "channels/method_channel.h"
#include "gecko/profile_import_controller.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace twk::setup {
namespace {

using channels::ChannelMessenger;
using channels::ChannelReply;
using channels::MethodCall;

CertificateFetcher fetching(CertificateResult<QString> result)
{
    return [result](QObject *) { return Task<CertificateResult<QString>>::ready(result); };
}

// "Import it for me" from the daemon's PEM to the host's answer, as the one
// line the dialog shows.
TEST(ProfileImport, TheHostsAnswerBecomesOneLine)
{
    struct Case {
        const char *name;
        CertificateResult<QString> fetched;
        std::function<void(ChannelReply)> host;
        QString status;
        QString error;
    } cases[] = {
        {"one profile", QString("PEM"),
            [](ChannelReply r) {
                r.success(QVariantMap {{"imported", QStringList {"/p/a"}}, {"failed", QStringList {}}});
            },
            "Imported into 1 browser profile. Restart the browser to use it.", ""},
        {"some failed", QString("PEM"),
            [](ChannelReply r) {
                r.success(QVariantMap {{"imported", QStringList {"/p/a", "/p/b"}}, {"failed", QStringList {"/p/c"}}});
            },
            "Imported into 2 browser profiles. 1 profile could not be changed. Restart the browser to use it.", ""},
        {"no profile", QString("PEM"),
            [](ChannelReply r) {
                r.success(QVariantMap {{"imported", QStringList {}}, {"failed", QStringList {}}});
            },
            "No browser profile was found. Open the browser once, close it, then try again.", ""},
        {"all failed", QString("PEM"),
            [](ChannelReply r) {
                r.success(QVariantMap {{"imported", QStringList {}}, {"failed", QStringList {"/p/a"}}});
            },
            "", "1 profile could not be changed."},
        {"host error", QString("PEM"), [](ChannelReply r) { r.error("CERTUTIL_MISSING", "certutil was not found."); },
            "", "certutil was not found."},
        {"no handler", QString("PEM"), [](ChannelReply r) { r.notImplemented(); }, "",
            "The import is not available here."},
        {"daemon down", CertificateFailure {CertificateFailure::Kind::Unreachable, "refused"}, nullptr, "",
            describeCertificateFetchError({CertificateFailure::Kind::Unreachable, "refused"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChannelMessenger messenger;
        QVariantMap sent;
        messenger.setMethodCallHandler(
            QStringLiteral("com.brackwell.tarnwick/extensions"), [&](const MethodCall &call, ChannelReply reply) {
                EXPECT_EQ(call.method, QStringLiteral("importCertificateIntoFirefox"));
                sent = call.arguments.toMap();
                c.host(reply);
            });
        ProfileImportController controller;
        controller.setFetcher(fetching(c.fetched));
        controller.setMessenger(&messenger);
        controller.importInto({"org.mozilla.firefox"});
        ASSERT_TRUE(test::waitUntil([&] { return !controller.busy(); }));
        EXPECT_EQ(controller.statusText(), c.status);
        EXPECT_EQ(controller.errorText(), c.error);
        if (c.host) {
            EXPECT_EQ(sent.value("pem").toString(), QStringLiteral("PEM"));
            EXPECT_EQ(sent.value("ids").toStringList(), QStringList {"org.mozilla.firefox"});
        } else {
            EXPECT_TRUE(sent.isEmpty()) << "no host call without a certificate";
        }
    }
}

} // namespace
} // namespace twk::setup
