#include "gecko/certificate_save_controller.h"
#include "gecko/daemon_certificate.h"
#include "gecko/fake_daemon.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTemporaryDir>

#include <unistd.h>

namespace twk::setup {
namespace {

using Kind = CertificateFailure::Kind;
using test::FakeDaemon;

const QString kPem = QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");

// Waits that fire only when the test says so.
struct FakeWaits {
    CertificateTimer timer()
    {
        return [this](std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) {
            QPointer<QObject> guard(context);
            waiting.push_back({delay, [guard, callback] {
                                   if (guard)
                                       callback();
                               }});
        };
    }
    void fire(std::chrono::milliseconds delay)
    {
        for (auto &[d, callback] : std::vector(waiting)) {
            if (d == delay)
                callback();
        }
    }
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> waiting;
};

CertificateResult<QString> fetch(const QUrl &url, FakeWaits &waits)
{
    QObject context;
    const auto out = twk::test::outcome(fetchDaemonCertificate(url, &context, waits.timer()));
    EXPECT_TRUE(out && out->ok());
    return out && out->ok() ? out->value() : CertificateResult<QString>(CertificateFailure {});
}

TEST(DaemonCertificate, ReadsTheGetCertReplyAmongOtherFrames)
{
    struct Case {
        const char *what;
        QStringList frames;
        CertificateResult<QString> expected;
    };
    const auto fetchError = [](const QString &m) { return CertificateFailure {Kind::Fetch, m}; };
    const Case cases[] = {
        {"an agent event before the reply",
            {R"({"Action":"EVENT","Message":"{\"type\":\"SUCCESS\"}"})",
                QStringLiteral(R"({"Action":"GET_CERT","Success":true,"Message":"%1"})")
                    .arg(QString(kPem).replace("\n", "\\n"))},
            kPem},
        {"other actions and non-objects pass by",
            {R"({"Action":"START","Success":true,"Message":"x"})", "[1,2]", "42", R"({"Action":"get_cert"})",
                R"({"Action":"GET_CERT","Success":true,"Message":"pem"})"},
            QStringLiteral("pem")},
        {"success with an empty message", {R"({"Action":"GET_CERT","Success":true,"Message":""})"},
            fetchError("Empty certificate from daemon")},
        {"success without a message", {R"({"Action":"GET_CERT","Success":true})"},
            fetchError("Empty certificate from daemon")},
        {"failure without a message", {R"({"Action":"GET_CERT","Success":false})"},
            fetchError("Certificate unavailable")},
        {"no Success at all, the daemon's text", {R"({"Action":"GET_CERT","Message":"Certificate file not found"})"},
            fetchError("Certificate file not found")},
    };
    for (const Case &c : cases) {
        std::optional<CertificateResult<QString>> settled;
        for (const QString &frame : c.frames) {
            if (!settled)
                settled = readGetCertReply(frame);
        }
        ASSERT_TRUE(settled) << c.what;
        EXPECT_EQ(*settled, c.expected) << c.what;
    }
    // Bad frames settle with an error the user sees as "something went wrong".
    for (const char *bad : {"{not json", R"({"Action":"GET_CERT","Success":false,"Message":5})"}) {
        const auto settled = readGetCertReply(QString::fromUtf8(bad));
        ASSERT_TRUE(settled && failureOf(*settled)) << bad;
        EXPECT_EQ(failureOf(*settled)->kind, Kind::Unexpected) << bad;
    }
}

TEST(DaemonCertificate, FetchesOverItsOwnConnectionAndClosesIt)
{
    FakeDaemon daemon;
    daemon.answer = {R"({"Action":"EVENT","Message":"{}"})",
        QStringLiteral(R"({"Action":"GET_CERT","Success":true,"Message":"pem text"})")};
    FakeWaits waits;
    EXPECT_EQ(fetch(daemon.url(), waits), CertificateResult<QString>(QStringLiteral("pem text")));
    EXPECT_EQ(daemon.requests, QStringList {R"({"action":"GET_CERT","payload":{}})"});
    // Our side closes: the server's socket sees the close.
    ASSERT_TRUE(twk::test::waitUntil([&] {
        const auto sockets = daemon.server.findChildren<QWebSocket *>();
        return !sockets.isEmpty() && sockets.first()->state() == QAbstractSocket::UnconnectedState;
    }));
}

TEST(DaemonCertificate, FetchFailuresByWhatTheUserIsTold)
{
    FakeWaits waits;
    {
        FakeDaemon daemon;
        daemon.hangUp = true;
        const auto r = fetch(daemon.url(), waits);
        EXPECT_EQ(r, CertificateResult<QString>(CertificateFailure {Kind::Fetch, "Connection closed before response"}));
    }
    {
        FakeDaemon daemon;
        daemon.answer = {R"({"Action":"GET_CERT","Success":false})"};
        EXPECT_EQ(fetch(daemon.url(), waits),
            CertificateResult<QString>(CertificateFailure {Kind::Fetch, "Certificate unavailable"}));
    }
    {
        // A port nobody listens on: refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        const auto r = fetch(QUrl(QStringLiteral("ws://localhost:%1/ws").arg(port)), waits);
        ASSERT_TRUE(failureOf(r));
        EXPECT_EQ(failureOf(r)->kind, Kind::Unreachable) << failureOf(r)->textForm().toStdString();
    }
}

TEST(DaemonCertificate, EachWaitEndsInATimeOut)
{
    // Connected but silent: the reply's wait runs out.
    FakeDaemon silent;
    FakeWaits waits;
    QObject context;
    std::optional<Result<CertificateResult<QString>>> out;
    fetchDaemonCertificate(silent.url(), &context, waits.timer()).then(&context, [&](auto r) { out = r; });
    ASSERT_TRUE(twk::test::waitUntil([&] { return !silent.requests.isEmpty(); }));
    waits.fire(kCertificateConnectWait); // connected by now: no effect
    QCoreApplication::processEvents();
    EXPECT_FALSE(out);
    waits.fire(kCertificateReplyWait);
    ASSERT_TRUE(twk::test::waitUntil([&] { return out.has_value(); }));
    ASSERT_TRUE(failureOf(out->value()));
    EXPECT_EQ(failureOf(out->value())->kind, Kind::TimedOut);

    // A listener that never answers the WebSocket handshake: the connect wait runs out.
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    FakeWaits connectWaits;
    out.reset();
    fetchDaemonCertificate(
        QUrl(QStringLiteral("ws://localhost:%1/ws").arg(mute.serverPort())), &context, connectWaits.timer())
        .then(&context, [&](auto r) { out = r; });
    ASSERT_TRUE(twk::test::waitUntil([&] { return mute.hasPendingConnections(); }));
    connectWaits.fire(kCertificateConnectWait);
    ASSERT_TRUE(twk::test::waitUntil([&] { return out.has_value(); }));
    ASSERT_TRUE(failureOf(out->value()));
    EXPECT_EQ(failureOf(out->value())->kind, Kind::TimedOut);
}

TEST(DaemonCertificate, WritesTheWholeFileOrFailsWithTheSystemsWords)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("Tarnwick Certificate.pem");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(4096, 'x'));
    old.close();
    EXPECT_EQ(writeCertificateFile(target, kPem), std::nullopt);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), kPem.toUtf8()) << "earlier content replaced";

    // A folder that is a file, and (unless root, who writes anywhere) one without write permission.
    const QString notAFolder = dir.filePath("plain");
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    std::vector<std::pair<QString, const char *>> cases {{notAFolder + "/cert.pem", "Not a directory"}};
    if (geteuid() != 0)
        cases.push_back({locked + "/cert.pem", "Permission denied"});
    for (const auto &[path, reason] : cases) {
        const std::optional<CertificateFailure> failure = writeCertificateFile(path, kPem);
        ASSERT_TRUE(failure) << reason;
        EXPECT_EQ(describeCertificateFetchError(*failure),
            QStringLiteral("Couldn’t write the certificate to that location: ") + reason);
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(QDir(locked).isEmpty()) << "no half file left behind";
}

TEST(DaemonCertificate, DescribesEachFailureInOneLine)
{
    const std::pair<CertificateFailure, const char *> cases[] = {
        {{Kind::TimedOut, "no reply"},
            "The background service didn’t respond in time. Make sure the Tarnwick daemon is running and try again."},
        {{Kind::Fetch, "Certificate unavailable"}, "Certificate unavailable"},
        {{Kind::Unreachable, "Connection refused"},
            "Couldn’t reach the background service. Make sure the Tarnwick daemon is running and try again."},
        {{Kind::FileSystem, "No space left on device"},
            "Couldn’t write the certificate to that location: No space left on device"},
        {{Kind::Unexpected, "bad frame"}, "Something went wrong while fetching the certificate. Please try again."},
    };
    for (const auto &[failure, text] : cases)
        EXPECT_EQ(describeCertificateFetchError(failure), QString::fromUtf8(text)) << text;
}

// The save as the screens run it: fetch first, then the dialog, then the file.
class CertificateSave : public ::testing::Test {
protected:
    CertificateSave()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("twk.setup.gecko.debug=true"));
        saver.setLogName("FirefoxWarningDialog");
        saver.setFetcher([this](QObject *) {
            ++fetches;
            return Task<CertificateResult<QString>>::ready(fetched);
        });
        QObject::connect(&saver, &CertificateSaveController::locationWanted, [this] { ++dialogs; });
    }

    twk::test::LogCapture log {"twk.setup.gecko"};
    QTemporaryDir dir;
    CertificateSaveController saver;
    CertificateResult<QString> fetched = kPem;
    int fetches = 0;
    int dialogs = 0;
};

TEST_F(CertificateSave, WritesWhereTheUserChose)
{
    saver.save();
    EXPECT_TRUE(saver.busy());
    saver.save(); // ignored while busy
    ASSERT_TRUE(twk::test::waitUntil([&] { return dialogs == 1; }));
    const QString path = dir.filePath("chosen.pem");
    saver.locationChosen(QUrl::fromLocalFile(path));
    ASSERT_TRUE(twk::test::waitUntil([&] { return !saver.busy(); }));
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(saver.errorText(), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kPem.toUtf8());
}

TEST_F(CertificateSave, ACancelledDialogEndsBusyWithoutAnError)
{
    saver.save();
    ASSERT_TRUE(twk::test::waitUntil([&] { return dialogs == 1; }));
    saver.locationCancelled();
    ASSERT_TRUE(twk::test::waitUntil([&] { return !saver.busy(); }));
    EXPECT_EQ(saver.errorText(), QString());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(CertificateSave, AFetchFailureComesBeforeAnyDialogAndIsLoggedAndShown)
{
    fetched = CertificateFailure {Kind::Fetch, "Certificate unavailable"};
    saver.save();
    ASSERT_TRUE(twk::test::waitUntil([&] { return !saver.busy(); }));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(saver.errorText(), "Certificate unavailable");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(
        log.lines()[0], "FirefoxWarningDialog.saveCertificate failed: CertificateFetchError: Certificate unavailable");

    // The next press starts clean and may succeed.
    fetched = kPem;
    saver.save();
    EXPECT_EQ(saver.errorText(), QString());
    ASSERT_TRUE(twk::test::waitUntil([&] { return dialogs == 1; }));
    saver.locationCancelled();
    ASSERT_TRUE(twk::test::waitUntil([&] { return !saver.busy(); }));
}

} // namespace
} // namespace twk::setup
