// Registration and password reset against the real development backend
// (tools/devbackend), when it is part of the build: the backend takes our
// bodies, delivers the reset code on its log, and neither side logs a
// password, a session token or (apart from that delivery line) the code.
#include "auth/auth_notifier.h"
#include "auth/auth_service.h"
#include "database/app_database.h"
#include "password_reset/password_reset_controller.h"
#include "registration/registration_controller.h"
#include "root/app_navigator.h"

#include "support/test_support.h"
#include "twk/testing/qprocess_lifetime.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace twk;
using twk::account::PasswordResetController;
using twk::account::RegistrationController;

namespace {

// Every message of the process while it lives, debug lines included.
class AllMessages {
public:
    AllMessages()
    {
        current() = this;
        QLoggingCategory::setFilterRules(QStringLiteral("twk.*=true"));
        previous_ = qInstallMessageHandler(&AllMessages::handle);
    }
    ~AllMessages()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        current() = nullptr;
    }
    const QStringList &lines() const { return lines_; }

private:
    static AllMessages *&current()
    {
        static AllMessages *messages = nullptr;
        return messages;
    }
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (AllMessages *self = current())
            self->lines_ << QString::fromLatin1(context.category ? context.category : "") + ": " + message;
    }
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};

class DevBackendAccountFlowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TWK_DEVBACKEND_PATH
        GTEST_SKIP() << "tools/devbackend is not part of this build";
#else
        backend.setProgram(QStringLiteral(TWK_DEVBACKEND_PATH));
        backend.setArguments({"--port", "0", "--db", dir.filePath("devbackend.db")});
        backend.setStandardErrorFile(dir.filePath("devbackend.err"));
        twk::testing::tieToTest(backend);
        backend.start();
        ASSERT_TRUE(backend.waitForStarted(5000));
        QString out;
        const QRegularExpression listening(QStringLiteral("Listening on (http://127\\.0\\.0\\.1:\\d+)"));
        const QRegularExpression demo(QStringLiteral("Demo account: (\\S+) / (\\S+)"));
        ASSERT_TRUE(test::waitUntil([&] {
            out += QString::fromUtf8(backend.readAllStandardOutput());
            return listening.match(out).hasMatch();
        }));
        const auto account = demo.match(out);
        ASSERT_TRUE(account.hasMatch()) << out.toStdString();
        demoEmail = account.captured(1);
        demoPassword = account.captured(2);
        baseUrl = QUrl(listening.match(out).captured(1));

        const QString path = dir.filePath("tarnwick.db");
        service = std::make_unique<auth::AuthService>(
            baseUrl, &network, [path](QObject *ctx, auto done) { db::openAppDatabase(path, ctx, std::move(done)); });
        notifier = std::make_unique<auth::AuthNotifier>(service.get(), [] {});
#endif
    }
    void TearDown() override
    {
        notifier.reset();
        service.reset();
        db::closeAppDatabases();
        if (backend.state() != QProcess::NotRunning) {
            backend.terminate();
            if (!backend.waitForFinished(5000))
                backend.kill();
        }
    }

    QString backendLog() const
    {
        QFile file(dir.filePath("devbackend.err"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool signIn(const QString &email, const QString &password)
    {
        test::outcome(notifier->signIn(email, password));
        return notifier->isAuthenticated();
    }

    QTemporaryDir dir;
    QProcess backend;
    QUrl baseUrl;
    QString demoEmail, demoPassword;
    QNetworkAccessManager network;
    std::unique_ptr<auth::AuthService> service;
    std::unique_ptr<auth::AuthNotifier> notifier;
};

} // namespace

TEST_F(DevBackendAccountFlowsTest, RegisterSignInAndResetWithoutLeakingSecrets)
{
    AllMessages messages;
    const QString newPassword = "Fresh-start-9!";
    QStringList secrets {demoPassword, newPassword, "secret-register-1"};

    // A new account: registered, not signed in, then signed in.
    root::AppNavigator navigator;
    navigator.pushNamed("/register");
    RegistrationController registration;
    registration.setServices({notifier.get(), &navigator});
    registration.toggleAge();
    registration.markTermsOfServiceRead();
    registration.markPrivacyPolicyRead();
    registration.toggleTerms();
    ASSERT_TRUE(registration.submit(" ann@example.com ", "secret-register-1", "secret-register-1", "Ann"));
    ASSERT_TRUE(test::waitUntil([&] { return !registration.submitting(); }));
    ASSERT_TRUE(registration.succeeded()) << registration.bannerText().toStdString();
    EXPECT_EQ(notifier->status(), auth::AuthStatus::Initial);
    ASSERT_TRUE(signIn("ann@example.com", "secret-register-1"));
    secrets << *notifier->state().token;

    // The same address again is a conflict, with the backend's own words.
    registration.submit("ann@example.com", "secret-register-1", "secret-register-1", "");
    ASSERT_TRUE(test::waitUntil([&] { return !registration.submitting(); }));
    EXPECT_EQ(registration.bannerText(), QStringLiteral("An account with this email already exists."));

    // The demo account's password, reset with the code from the backend's log.
    navigator.pushNamed("/password-reset");
    PasswordResetController reset;
    reset.setServices({nullptr, &navigator});
    reset.setEndpoint(baseUrl, &network);
    ASSERT_TRUE(reset.sendResetCode(demoEmail));
    ASSERT_TRUE(test::waitUntil([&] { return reset.step() == PasswordResetController::Step::TokenEntry; }))
        << reset.errorMessage().toStdString();
    const QRegularExpression delivered(
        QStringLiteral("Password reset code for %1: ([A-Z0-9]{6})").arg(QRegularExpression::escape(demoEmail)));
    QString code;
    ASSERT_TRUE(test::waitUntil([&] {
        code = delivered.match(backendLog()).captured(1);
        return !code.isEmpty();
    }));
    const QString emailKey = QCryptographicHash::hash(demoEmail.toUtf8(), QCryptographicHash::Sha256).toHex();
    QFile codeFile(dir.filePath("reset-codes/" + emailKey + ".txt"));
    ASSERT_TRUE(codeFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(codeFile.readAll().contains(code.toUtf8()));
    EXPECT_EQ(codeFile.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // A wrong code first: the backend's message shows and nothing changes.
    reset.typeInBox(0, code == "AAAAAA" ? "BBBBBB" : "AAAAAA");
    reset.setNewPassword(newPassword);
    reset.setRepeatPassword(newPassword);
    ASSERT_TRUE(reset.submitNewPassword());
    ASSERT_TRUE(test::waitUntil([&] { return !reset.updating(); }));
    EXPECT_EQ(reset.errorMessage(), QStringLiteral("This code is not correct. Please check it or request a new one."));

    reset.typeInBox(0, code);
    ASSERT_TRUE(reset.submitNewPassword());
    ASSERT_TRUE(test::waitUntil([&] { return !reset.updating(); }));
    ASSERT_EQ(reset.step(), PasswordResetController::Step::Success) << reset.errorMessage().toStdString();
    reset.close();
    EXPECT_EQ(navigator.currentRoute(), QStringLiteral("/register"));

    EXPECT_FALSE(signIn(demoEmail, demoPassword));
    ASSERT_TRUE(signIn(demoEmail, newPassword));
    secrets << *notifier->state().token;

    // The code as a word of its own: six characters could sit inside a longer number.
    const QRegularExpression codeWord(QStringLiteral("\\b%1\\b").arg(code));
    for (const QString &line : messages.lines()) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        EXPECT_FALSE(line.contains(codeWord)) << line.toStdString();
    }
    const QStringList backendLines = backendLog().split('\n');
    for (const QString &line : backendLines) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        if (!line.startsWith("Password reset code for ")) {
            EXPECT_FALSE(line.contains(codeWord)) << line.toStdString();
        }
    }
}
