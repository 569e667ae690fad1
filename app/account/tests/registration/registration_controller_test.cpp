#include "registration/registration_controller.h"

#include "auth/auth_notifier.h"
#include "auth/auth_service.h"
#include "database/app_database.h"
#include "root/app_navigator.h"

#include "support/fake_http_server.h"
#include "support/local_auth.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

using namespace twk;
using twk::account::RegistrationController;
using Response = test::FakeHttpServer::Response;

TEST(RegistrationValidators, Table)
{
    struct Case {
        const char *password;
        const char *confirmation;
        std::optional<QString> passwordError, confirmError;
    } cases[] = {
        {"", "", "Please enter your password", "Please confirm your password"},
        {"12345", "12345", "Password must be at least 6 characters", std::nullopt},
        {"123456", "123456", std::nullopt, std::nullopt}, // six are enough; no other rule
        {"123456", "123457", std::nullopt, "Passwords do not match"},
        {"secret ", "secret", std::nullopt, "Passwords do not match"}, // compared as typed
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RegistrationController::validateRegistrationPassword(c.password), c.passwordError) << c.password;
        EXPECT_EQ(RegistrationController::validateConfirmPassword(c.confirmation, c.password), c.confirmError)
            << c.password << " / " << c.confirmation;
    }
}

TEST(RegistrationConsent, TheHintNamesTheDocumentStillUnread)
{
    EXPECT_EQ(
        RegistrationController::consentHintFor(false, false), QStringLiteral("Please read both documents to continue"));
    EXPECT_EQ(RegistrationController::consentHintFor(false, true), QStringLiteral("Please read the Terms of Service"));
    EXPECT_EQ(RegistrationController::consentHintFor(true, false), QStringLiteral("Please read the Privacy Policy"));
    EXPECT_EQ(RegistrationController::consentHintFor(true, true), QString());
}

namespace {

class RegistrationTest : public ::testing::Test, protected test::LocalAuth {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        navigator.pushNamed("/register");
        controller.setServices({notifier.get(), &navigator});
    }

    // Both documents read and both boxes ticked.
    void consentToEverything()
    {
        controller.toggleAge();
        controller.markTermsOfServiceRead();
        controller.markPrivacyPolicyRead();
        controller.toggleTerms();
        ASSERT_TRUE(controller.ageConfirmed() && controller.termsAccepted());
    }
    // Submits a valid form and waits for the outcome.
    void submitAndWait(const QString &email = "me@example.com", const QString &nickname = {})
    {
        ASSERT_TRUE(controller.submit(email, "secret-1", "secret-1", nickname));
        ASSERT_TRUE(test::waitUntil([&] { return !controller.submitting(); }));
    }

    root::AppNavigator navigator;
    RegistrationController controller;
};

} // namespace

// The boxes come first, without validating the fields; ticking clears the marking.
TEST_F(RegistrationTest, ConsentBoxesGateTheSubmitInOrder)
{
    EXPECT_FALSE(controller.submit("", "", "", ""));
    EXPECT_TRUE(controller.errorVisible());
    EXPECT_EQ(controller.bannerText(), QStringLiteral("You must confirm you are at least 18 years old"));
    EXPECT_TRUE(controller.emailError().isEmpty());

    controller.toggleAge();
    EXPECT_FALSE(controller.errorVisible());
    EXPECT_FALSE(controller.submit("", "", "", ""));
    EXPECT_EQ(
        controller.bannerText(), QStringLiteral("You must read and accept the Terms of Service and Privacy Policy"));

    // The terms box waits for both documents.
    controller.toggleTerms();
    EXPECT_FALSE(controller.termsAccepted());
    controller.markTermsOfServiceRead();
    EXPECT_FALSE(controller.termsEnabled());
    EXPECT_EQ(controller.consentHint(), QStringLiteral("Please read the Privacy Policy"));
    controller.toggleTerms();
    EXPECT_FALSE(controller.termsAccepted());
    controller.markPrivacyPolicyRead();
    EXPECT_TRUE(controller.termsEnabled());
    EXPECT_TRUE(controller.consentHint().isEmpty());
    controller.toggleTerms();
    EXPECT_TRUE(controller.termsAccepted());
    EXPECT_FALSE(controller.errorVisible());

    // Unticking and ticking again keeps the read flags.
    controller.toggleTerms();
    controller.toggleTerms();
    EXPECT_TRUE(controller.termsAccepted() && controller.termsOfServiceRead() && controller.privacyPolicyRead());
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(RegistrationTest, InvalidFieldsSendNothing)
{
    consentToEverything();
    EXPECT_FALSE(controller.submit("nobody", "12345", "12346", ""));
    EXPECT_EQ(controller.emailError(), QStringLiteral("Please enter a valid email"));
    EXPECT_EQ(controller.passwordError(), QStringLiteral("Password must be at least 6 characters"));
    EXPECT_EQ(controller.confirmError(), QStringLiteral("Passwords do not match"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(RegistrationTest, SuccessSendsTheBodyAndShowsTheTrimmedEmailWithoutSigningIn)
{
    server.setHandler([](const auto &) { return test::FakeHttpServer::json(201, R"({"message":"ok"})"); });
    consentToEverything();
    submitAndWait("  me@example.com ", "   ");
    ASSERT_EQ(server.requests().size(), 1);
    const auto &request = server.requests().first();
    EXPECT_EQ(request.path, QByteArray("/auth/signup"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // A nickname of blanks sends the e-mail as the user name.
    EXPECT_EQ(body.value("username").toString(), QStringLiteral("me@example.com"));
    EXPECT_EQ(body.value("email").toString(), QStringLiteral("me@example.com"));
    EXPECT_EQ(body.value("password").toString(), QStringLiteral("secret-1"));
    EXPECT_EQ(body.value("passwordAgain").toString(), QStringLiteral("secret-1"));
    EXPECT_EQ(body.value("ageConfirmed").toBool(), true);
    EXPECT_EQ(body.value("consentTosVersion").toString(), QStringLiteral("2026-05-07"));
    EXPECT_EQ(body.value("consentPrivacyVersion").toString(), QStringLiteral("2026-05-07"));

    EXPECT_TRUE(controller.succeeded());
    EXPECT_EQ(controller.registeredEmail(), QStringLiteral("me@example.com"));
    EXPECT_EQ(notifier->status(), auth::AuthStatus::Initial);
    controller.openSignIn();
    EXPECT_EQ(navigator.routeNames(), QStringList {"/login"});
}

TEST_F(RegistrationTest, TheNicknameIsTrimmedAndSentAsTheUserName)
{
    server.setHandler([](const auto &) { return test::FakeHttpServer::json(201, "{}"); });
    consentToEverything();
    submitAndWait("me@example.com", "  Ann  ");
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().first().body).object().value("username").toString(),
        QStringLiteral("Ann"));
}

TEST_F(RegistrationTest, ASecondPressWhileRegisteringDoesNothing)
{
    server.setHandler([](const auto &) {
        Response r = test::FakeHttpServer::json(201, "{}");
        r.delayMs = 300;
        return r;
    });
    consentToEverything();
    ASSERT_TRUE(controller.submit("me@example.com", "secret-1", "secret-1", ""));
    EXPECT_TRUE(controller.submitting());
    EXPECT_TRUE(controller.busy());
    EXPECT_FALSE(controller.submit("me@example.com", "secret-1", "secret-1", ""));
    ASSERT_TRUE(test::waitUntil([&] { return controller.succeeded(); }));
    EXPECT_EQ(server.requests().size(), 1);
}

// The banner's text for each refusal; the fields, boxes and read flags survive.
TEST_F(RegistrationTest, TheBannerShowsTheBodysMessageOrTheStatusText)
{
    struct Case {
        int status;
        QByteArray body;
        const char *banner;
    } cases[] = {
        {409, "", "An account with this email already exists."},
        {409, R"({"message":"That address is taken."})", "That address is taken."},
        {400, "{}", "Please check your registration details and try again."},
        {400, R"({"errors":["Bad e-mail","Weak password"]})", "Bad e-mail\nWeak password"},
        {429, "", "Too many registration attempts. Please try again later."},
        {418, "", "Registration failed. Please try again."},
        {503, "<html>Bad gateway</html>", "The registration service is unavailable. Please try again later."},
        {500, "Plain words", "Plain words"},
    };
    consentToEverything();
    for (const Case &c : cases) {
        server.setHandler([&](const auto &) { return test::FakeHttpServer::json(c.status, c.body); });
        submitAndWait();
        EXPECT_TRUE(controller.errorVisible()) << c.status;
        EXPECT_EQ(controller.bannerText(), QString::fromUtf8(c.banner)) << c.status << " " << c.body.toStdString();
        EXPECT_FALSE(controller.succeeded());
        EXPECT_TRUE(controller.ageConfirmed() && controller.termsAccepted() && controller.termsOfServiceRead());
    }
}

TEST_F(RegistrationTest, AnUnreachableBackendShowsTheErrorWithoutItsPrefix)
{
    server.setHandler([](const auto &) {
        Response r;
        r.dropConnection = true;
        return r;
    });
    consentToEverything();
    submitAndWait();
    EXPECT_TRUE(controller.errorVisible());
    EXPECT_FALSE(controller.bannerText().isEmpty());
    EXPECT_FALSE(controller.bannerText().startsWith("Exception"));
    EXPECT_EQ(controller.bannerText(), notifier->errorMessage());
}

TEST_F(RegistrationTest, TheLegalDocumentsAreServedAndCarryTheConsentVersion)
{
    for (const QString &asset : {controller.termsAsset(), controller.privacyAsset()}) {
        const QString text = controller.documentText(asset);
        EXPECT_TRUE(text.startsWith("# ")) << asset.toStdString();
        EXPECT_TRUE(text.contains("2026-05-07")) << asset.toStdString();
    }
    EXPECT_TRUE(controller.documentText("assets/legal/qt-license.txt").isEmpty());
    EXPECT_TRUE(controller.documentText("../../etc/passwd").isEmpty());
}
