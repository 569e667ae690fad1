#include "account_page/account_screen_controller.h"

#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/signed_in_container.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace twk;
using test::FakeHttpServer;
using twk::account::AccountScreenController;

TEST(AccountForm, NewPasswordRulesFirstFailureWins)
{
    const std::pair<const char *, const char *> cases[] = {
        {"", ""}, {"Abcdef1!", ""}, // exactly 8, one of each
        {"abcdef1!", "Needs an uppercase letter."}, {"ABCDEF1!", "Needs a lowercase letter."},
        {"Abcdefg!", "Needs a number."}, {"Abcdefgh1", "Needs a special character."}, // 9 letters and digits
        {"Abc1!", "At least 8 characters."}, {"aaaaaaa", "At least 8 characters."}, // 7, whatever they hold
        {"Abcdefg1\"", ""}, // the double quote counts
        {"Abcdefg1\\", ""}, {"Abcdefg1~", "Needs a special character."}, {"ÄBCDEFg1!", ""},
        {"äbcdefg1!", "Needs an uppercase letter."}, // A-Z only
    };
    for (const auto &[text, error] : cases)
        EXPECT_EQ(AccountScreenController::validateNewPassword(QString::fromUtf8(text)), QString::fromUtf8(error))
            << text;
}

TEST(AccountForm, PasswordFieldsErrorComparesOnlyValidPasswords)
{
    struct Case {
        const char *password, *confirmation, *error;
    } cases[] = {
        {"Abcdef1!", "", ""},
        {"Abcdef1!", "Abcdef1!", ""},
        {"Abcdef1!", "Abcdef1?", "Passwords do not match"},
        {"abc", "xyz", "At least 8 characters."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AccountScreenController::passwordFieldsError(c.password, c.confirmation), QLatin1String(c.error));
}

class AccountScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started && scope.signedIn());
        scope.setHandler([this](const FakeHttpServer::Request &r) {
            if (r.path == "/auth/user")
                return FakeHttpServer::json(userStatus, user);
            if (r.path == "/auth/elevate")
                return FakeHttpServer::json(200, R"({"expiresAt":"2999-01-01T00:00:00Z"})", {{"twk-elevation", "e1"}});
            if (r.path.startsWith("/auth/user/update/")) {
                user = R"({"userName":"Ann","email":"a@x","pendingEmail":"b@x","pendingPwChange":true})";
                return FakeHttpServer::json(updateStatus, "{}");
            }
            return FakeHttpServer::json(200, R"({"activeSessions":[]})");
        });
        controller.setScope(scope.get());
    }

    FakeHttpServer server;
    bool started = server.start();
    test::SignedInScope scope {server};
    QByteArray user = R"({"userName":"","email":"a@x","verified":true})";
    int userStatus = 200;
    int updateStatus = 200;
    AccountScreenController controller;
};

TEST_F(AccountScreenTest, WithoutANicknameTheTitleIsYourAccount)
{
    ASSERT_TRUE(test::waitUntil([&] { return !controller.loading(); }));
    EXPECT_EQ(controller.title(), "Your account");
    EXPECT_EQ(controller.email(), "a@x");
    EXPECT_TRUE(controller.verified());
}

TEST_F(AccountScreenTest, AFailedLoadKeepsTheLastValues)
{
    ASSERT_TRUE(test::waitUntil([&] { return !controller.loading(); }));
    test::LogCapture log("twk.account.page");
    userStatus = 500;
    controller.loadProfile();
    ASSERT_TRUE(test::waitUntil([&] { return !log.lines().isEmpty(); }));
    EXPECT_EQ(log.lines().first(), "Profile fetch failed: Exception: Failed to load user data: 500");
    EXPECT_EQ(controller.email(), "a@x");
    EXPECT_FALSE(controller.loading());
}

TEST_F(AccountScreenTest, AnAcceptedChangeReloadsTheProfileBeforeItIsDone)
{
    ASSERT_TRUE(test::waitUntil([&] { return !controller.loading(); }));
    // An unlock resets editing and reloads the profile.
    int resets = 0;
    QObject::connect(&controller, &AccountScreenController::elevationReset, [&] { ++resets; });
    controller.unlock("pw", QJSValue());
    ASSERT_TRUE(test::waitUntil([&] { return controller.elevated(); }));
    EXPECT_EQ(resets, 1);

    const auto accepted = test::outcome(controller.runChange(AccountScreenController::Email, "b@x"));
    ASSERT_TRUE(accepted && accepted->ok());
    EXPECT_TRUE(accepted->value());
    // Already reloaded when the change is done: the dialog showed until then.
    EXPECT_EQ(controller.pendingEmail(), "b@x");
    EXPECT_TRUE(controller.pendingPwChange());
    EXPECT_EQ(controller.title(), "Ann");

    updateStatus = 400;
    const auto refused = test::outcome(controller.runChange(AccountScreenController::Nickname, "X"));
    ASSERT_TRUE(refused && refused->ok());
    EXPECT_FALSE(refused->value());
    const auto sent = scope.requests().last();
    EXPECT_EQ(sent.path, "/auth/user/update/nick");
    EXPECT_EQ(sent.header("TWK-ELEVATION"), "e1");
}
