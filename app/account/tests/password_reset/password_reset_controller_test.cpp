#include "password_reset/password_reset_controller.h"

#include "root/app_navigator.h"

#include "support/fake_http_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

using namespace twk;
using twk::account::PasswordResetController;
using Response = test::FakeHttpServer::Response;
using Step = PasswordResetController::Step;

TEST(PasswordResetRules, EmailValidatorTable)
{
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"", "Please enter your email"},
        // The sign-in screen would take this one.
        {"me@localhost", "Please enter a valid email address"},
        {"me.example.com", "Please enter a valid email address"},
        {"me@example.com", std::nullopt},
    };
    for (const auto &[email, error] : cases)
        EXPECT_EQ(PasswordResetController::validateEmail(email), error) << email;
}

TEST(PasswordResetRules, PasswordRuleTable)
{
    PasswordResetController controller;
    struct Case {
        const char *password;
        bool longEnough, upper, lower, digit, special;
    } cases[] = {
        {"", false, false, false, false, false},
        {"Abcdefg1", true, true, true, true, false}, // only the special character is missing
        {"Abcdefg1!", true, true, true, true, true},
        {"Ab1!", false, true, true, true, true},
        {"abcdefg1 ", true, false, true, true, false}, // a blank is not special
        {"ABCDEFG1~", true, true, false, true, true},
        {"Abcdefgh\\", true, true, true, false, true},
        {"Äbcdéf1!", true, false, true, true, true}, // eight characters, not bytes; Ä is not A–Z
        {"Abc1€", false, true, true, true, false},
    };
    for (const Case &c : cases) {
        controller.setNewPassword(QString::fromUtf8(c.password));
        EXPECT_EQ(controller.longEnough(), c.longEnough) << c.password;
        EXPECT_EQ(controller.hasUpper(), c.upper) << c.password;
        EXPECT_EQ(controller.hasLower(), c.lower) << c.password;
        EXPECT_EQ(controller.hasDigit(), c.digit) << c.password;
        EXPECT_EQ(controller.hasSpecial(), c.special) << c.password;
        EXPECT_EQ(PasswordResetController::passwordMeetsRules(QString::fromUtf8(c.password)),
            c.longEnough && c.upper && c.lower && c.digit && c.special)
            << c.password;
    }
    for (const char special : QByteArray("!@#$%^&*()[]{}|\\:;\"'<>,.?/~`_+=-"))
        EXPECT_TRUE(PasswordResetController::passwordMeetsRules(QStringLiteral("Abcdefg1") + QChar(special)))
            << special;
    EXPECT_FALSE(PasswordResetController::passwordsMatch("", ""));
    EXPECT_TRUE(PasswordResetController::passwordsMatch("a", "a"));
}

TEST(PasswordResetRules, BannerTextFromTheBodyTable)
{
    const QString fallback = "Fallback";
    const std::pair<QByteArray, QString> cases[] = {
        {R"({"message":"Nope"})", "Nope"},
        {R"({"error":"Locked"})", "Locked"},
        {R"({"message":null,"error":"Locked"})", "Locked"},
        {R"({"message":"First","error":"Second"})", "First"},
        {R"({"message":5,"error":"Second"})", fallback},
        {R"({"detail":"Other"})", fallback},
        {R"(["message"])", fallback},
        {"not json", fallback},
        {"", fallback},
    };
    for (const auto &[body, text] : cases)
        EXPECT_EQ(PasswordResetController::messageFromBody(body, fallback), text) << body.toStdString();
}

namespace {

class PasswordResetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        navigator.pushNamed("/login");
        navigator.pushNamed("/password-reset");
        controller.setServices({nullptr, &navigator});
        controller.setEndpoint(server.baseUrl(), &network);
        QObject::connect(&controller, &PasswordResetController::focusBoxRequested, [this](int i) { focus = i; });
    }

    // Through the e-mail step to the code boxes.
    void reachCodeEntry()
    {
        server.setHandler([](const auto &) { return test::FakeHttpServer::json(200, "{}"); });
        ASSERT_TRUE(controller.sendResetCode("  me@example.com "));
        ASSERT_TRUE(test::waitUntil([&] { return controller.step() == Step::TokenEntry; }));
    }
    void enterPasswords(const QString &password = "Abcdefg1!")
    {
        controller.setNewPassword(password);
        controller.setRepeatPassword(password);
    }

    test::FakeHttpServer server;
    QNetworkAccessManager network;
    root::AppNavigator navigator;
    PasswordResetController controller;
    int focus = -99;
};

} // namespace

TEST_F(PasswordResetTest, TheEmailStepSendsTheTrimmedAddressAndFocusesTheFirstBox)
{
    EXPECT_FALSE(controller.sendResetCode("me@localhost"));
    EXPECT_EQ(controller.emailError(), QStringLiteral("Please enter a valid email address"));
    reachCodeEntry();
    EXPECT_TRUE(controller.emailError().isEmpty());
    ASSERT_EQ(server.requests().size(), 1);
    const auto &request = server.requests().first();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QByteArray("/auth/user/password-reset-init/"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_TRUE(request.header("twktoken").isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(), QJsonObject({{"email", "me@example.com"}}));
    EXPECT_EQ(controller.email(), QStringLiteral("me@example.com"));
    EXPECT_TRUE(test::waitUntil([&] { return focus == 0; }));
}

// The banner of each step by reply; a failed step keeps what was entered.
TEST_F(PasswordResetTest, BannerTextsByReply)
{
    struct Case {
        Response reply;
        const char *emailStep;
        const char *passwordStep;
    };
    Response dropped;
    dropped.dropConnection = true;
    const Case cases[] = {
        {test::FakeHttpServer::json(400, R"({"message":"Bad address"})"), "Bad address", "Bad address"},
        {test::FakeHttpServer::json(429, R"({"error":"Locked out"})"), "Locked out", "Locked out"},
        {test::FakeHttpServer::json(500, "<html>oops</html>"), "Something went wrong. Please try again.",
            "Password reset failed. Please try again."},
        {dropped, "Unable to reach the server. Please check your connection.",
            "Unable to reach the server. Please check your connection."},
    };
    for (const Case &c : cases) {
        controller.resendCode();
        server.setHandler([&](const auto &) { return c.reply; });
        ASSERT_TRUE(controller.sendResetCode("me@example.com"));
        EXPECT_TRUE(controller.sending());
        ASSERT_TRUE(test::waitUntil([&] { return !controller.sending(); }));
        EXPECT_EQ(controller.step(), Step::EmailForm);
        EXPECT_EQ(controller.errorMessage(), QString::fromUtf8(c.emailStep));

        reachCodeEntry();
        EXPECT_TRUE(controller.errorMessage().isEmpty()); // cleared by the next request
        controller.typeInBox(0, "ABC123");
        enterPasswords();
        server.setHandler([&](const auto &) { return c.reply; });
        ASSERT_TRUE(controller.submitNewPassword());
        EXPECT_TRUE(controller.updating());
        EXPECT_FALSE(controller.submitNewPassword()); // one request at a time
        ASSERT_TRUE(test::waitUntil([&] { return !controller.updating(); }));
        EXPECT_EQ(controller.step(), Step::TokenEntry);
        EXPECT_EQ(controller.errorMessage(), QString::fromUtf8(c.passwordStep));
        EXPECT_EQ(controller.state().code.code(), QStringLiteral("ABC123"));
        EXPECT_EQ(controller.newPassword(), QStringLiteral("Abcdefg1!"));
    }
}

TEST_F(PasswordResetTest, UpdateNeedsTheWholeCodeAndAGoodPasswordThenSucceeds)
{
    reachCodeEntry();
    enterPasswords();
    controller.typeInBox(0, "ABC12");
    EXPECT_FALSE(controller.revealed());
    EXPECT_FALSE(controller.canUpdate());
    EXPECT_FALSE(controller.submitNewPassword());
    controller.typeInBox(5, "z");
    EXPECT_TRUE(controller.revealed());
    EXPECT_EQ(focus, -1);
    EXPECT_TRUE(controller.canUpdate());
    controller.setRepeatPassword("Abcdefg1?");
    EXPECT_FALSE(controller.canUpdate());
    controller.setRepeatPassword("Abcdefg1!");

    server.setHandler([](const auto &) { return test::FakeHttpServer::json(200, "{}"); });
    ASSERT_TRUE(controller.submitNewPassword());
    ASSERT_TRUE(test::waitUntil([&] { return controller.step() == Step::Success; }));
    const auto &request = server.requests().last();
    EXPECT_EQ(request.path, QByteArray("/auth/user/password-reset/"));
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
        QJsonObject({{"token", "ABC12z"}, {"email", "me@example.com"}, {"password", "Abcdefg1!"},
            {"passwordAgain", "Abcdefg1!"}}));

    controller.close();
    EXPECT_EQ(navigator.routeNames(), QStringList {"/login"});
    controller.close(); // the sign-in screen stays
    EXPECT_EQ(navigator.routeNames(), QStringList {"/login"});
}

TEST_F(PasswordResetTest, ResendReturnsToTheEmailStepWithEverythingElseCleared)
{
    reachCodeEntry();
    controller.typeInBox(0, "ABC123");
    enterPasswords();
    controller.resendCode();
    EXPECT_EQ(controller.step(), Step::EmailForm);
    EXPECT_EQ(controller.email(), QStringLiteral("me@example.com"));
    EXPECT_EQ(controller.codeBoxes(), QStringList({"", "", "", "", "", ""}));
    EXPECT_TRUE(controller.newPassword().isEmpty() && controller.repeatPassword().isEmpty());
    EXPECT_FALSE(controller.revealed());
    EXPECT_TRUE(controller.errorMessage().isEmpty());
}

TEST_F(PasswordResetTest, BackspaceThroughTheController)
{
    reachCodeEntry();
    controller.typeInBox(0, "ABC");
    EXPECT_EQ(focus, 3);
    EXPECT_TRUE(controller.backspaceInBox(3));
    EXPECT_EQ(controller.codeBoxes(), QStringList({"A", "B", "", "", "", ""}));
    EXPECT_EQ(focus, 2);
    EXPECT_FALSE(controller.backspaceInBox(1));
}
