#include "sign_in/sign_in_controller.h"

#include "auth/auth_notifier.h"
#include "auth/auth_service.h"
#include "database/app_database.h"
#include "root/app_navigator.h"

#include "support/fake_http_server.h"
#include "support/local_auth.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTemporaryDir>

using namespace twk;
using twk::account::SignInController;

TEST(SignInValidators, Table)
{
    struct Case {
        const char *email;
        const char *password;
        std::optional<QString> emailError, passwordError;
    } cases[] = {
        {"", "pw", "Please enter your email", std::nullopt},
        {"nobody", "pw", "Please enter a valid email", std::nullopt},
        {"me@example.com", "", std::nullopt, "Please enter your password"},
        {" me@x ", " ", std::nullopt, std::nullopt}, // neither is trimmed
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SignInController::validateLoginEmail(c.email), c.emailError) << c.email;
        EXPECT_EQ(SignInController::validateSignInPassword(c.password), c.passwordError) << c.password;
    }
}

namespace {

class SignInTest : public ::testing::Test, protected test::LocalAuth {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        navigator.pushNamed("/login");
        controller.setServices({notifier.get(), &navigator});
        // The screen's own fallback, whatever App's entry installed in this process.
        controller.setResumeHook({});
        controller.setLaunchUpdateCheckHook([this] { ++launchChecks; });
    }

    root::AppNavigator navigator;
    SignInController controller;
    int launchChecks = 0;
};

} // namespace

TEST_F(SignInTest, WithoutStoredLoginTheFormIsReleasedAndTheLaunchCheckRequestedOnce)
{
    bool released = false;
    QObject::connect(&controller, &SignInController::formReleased, [&] { released = true; });
    EXPECT_TRUE(controller.loading());
    controller.start();
    EXPECT_TRUE(controller.loading()); // never inside set-up
    ASSERT_TRUE(test::waitUntil([&] { return !controller.loading() && launchChecks == 1; }));
    EXPECT_TRUE(released);
    EXPECT_EQ(navigator.routeNames(), QStringList {"/login"});
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SignInTest, StoredLoginNeverShowsTheFormAndGoesToMain)
{
    std::optional<Result<Done>> saved;
    QObject receiver;
    service->saveLogin("me@example.com", "stored").then(&receiver, [&](Result<Done> r) { saved = r; });
    ASSERT_TRUE(test::waitUntil([&] { return saved.has_value(); }));
    server.setHandler([](const auto &) { return test::FakeHttpServer::json(200, "{}"); });
    controller.start();
    ASSERT_TRUE(test::waitUntil([&] { return navigator.currentRoute() == "/main"; }));
    EXPECT_TRUE(controller.loading());
    EXPECT_EQ(navigator.routeNames(), QStringList {"/main"});
    EXPECT_EQ(notifier->state().token, QStringLiteral("stored"));
}

TEST_F(SignInTest, InvalidFormSendsNothing)
{
    EXPECT_FALSE(controller.submit("", ""));
    EXPECT_EQ(controller.emailError(), QStringLiteral("Please enter your email"));
    EXPECT_EQ(controller.passwordError(), QStringLiteral("Please enter your password"));
    EXPECT_FALSE(controller.submit("nobody", "pw"));
    EXPECT_EQ(controller.emailError(), QStringLiteral("Please enter a valid email"));
    EXPECT_TRUE(controller.passwordError().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SignInTest, FailedSignInShowsTheBannerAndSuccessHidesItAndOpensMain)
{
    controller.start();
    ASSERT_TRUE(test::waitUntil([&] { return !controller.loading(); }));
    server.setHandler([](const auto &req) {
        if (req.body.contains("\"password\":\"right\""))
            return test::FakeHttpServer::json(200, "{}", {{"twktoken", "tok"}});
        return test::FakeHttpServer::json(401, R"({"message":"Something else"})");
    });
    ASSERT_TRUE(controller.submit("me@example.com", "wrong"));
    EXPECT_TRUE(controller.signingIn());
    EXPECT_FALSE(controller.submit("me@example.com", "wrong")); // ignored while running
    ASSERT_TRUE(test::waitUntil([&] { return controller.errorVisible(); }));
    EXPECT_FALSE(controller.signingIn());
    EXPECT_EQ(navigator.routeNames(), QStringList {"/login"});

    ASSERT_TRUE(controller.submit("me@example.com", "right"));
    ASSERT_TRUE(test::waitUntil([&] { return navigator.currentRoute() == "/main"; }));
    EXPECT_FALSE(controller.errorVisible());
    EXPECT_EQ(launchChecks, 2); // once after the form, once before "/main"
}

TEST_F(SignInTest, ResumeHookReplacesTheFallback)
{
    QString resumedWith;
    controller.setResumeHook([&](SignInController &, const QString &token, bool) { resumedWith = token; });
    server.setHandler([](const auto &) { return test::FakeHttpServer::json(200, "{}", {{"twktoken", "t9"}}); });
    controller.start();
    ASSERT_TRUE(test::waitUntil([&] { return !controller.loading(); }));
    controller.submit("me@example.com", "pw");
    ASSERT_TRUE(test::waitUntil([&] { return !resumedWith.isEmpty(); }));
    EXPECT_EQ(resumedWith, QStringLiteral("t9"));
    EXPECT_EQ(navigator.routeNames(), QStringList {"/login"});
}
