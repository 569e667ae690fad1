// The account page's calls against the real development backend
// (tools/devbackend), when it is part of the build: two App data folders as
// two devices of the demo account.
#include "devices/device_sessions_list_controller.h"
#include "devices/device_sessions_notifier.h"
#include "services/account_api.h"
#include "services/elevation_controller.h"
#include "services/profile_api.h"

#include "database/app_database.h"
#include "support/dev_backend_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace twk::account {
namespace {

using test::outcome;
using test::waitUntil;

// Every message of the process while it lives, whatever its category.
class AllLogLines {
public:
    AllLogLines()
    {
        lines() = {};
        previous_ =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines() << m; });
    }
    ~AllLogLines() { qInstallMessageHandler(previous_); }
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }

private:
    QtMessageHandler previous_;
};

class DevBackendAccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TWK_DEVBACKEND_PATH
        GTEST_SKIP() << "tools/devbackend is not part of this build";
#else
        ASSERT_TRUE(backend.start(QStringLiteral(TWK_DEVBACKEND_PATH), dir.filePath("devbackend.db")));
        email = backend.demoEmail;
        password = backend.demoPassword;
        baseUrl = backend.baseUrl;
        first = device("first");
        second = device("second");
#endif
    }
    void TearDown() override
    {
        first.reset();
        second.reset();
        db::closeAppDatabases();
    }

    // A signed-in App with a data folder of its own.
    std::unique_ptr<root::ProviderContainer> device(const QString &name)
    {
        AppConfig config;
        config.apiBaseUrl = baseUrl;
        config.sessionBaseUrl = baseUrl;
        config.appDataDir = dir.filePath(name);
        const QString path = config.databasePath();
        auto container = std::make_unique<root::ProviderContainer>(config, root::ProviderContainer::Overrides {},
            [path](QObject *ctx, auto done) { db::openAppDatabase(path, ctx, std::move(done)); });
        outcome(container->auth()->signIn(email, password));
        EXPECT_TRUE(container->auth()->isAuthenticated()) << container->auth()->errorMessage().toStdString();
        return container;
    }
    static DeviceSessionsNotifier *loadedDevices(root::ProviderContainer &c)
    {
        DeviceSessionsProvider *devices = c.read<DeviceSessionsProvider>();
        EXPECT_TRUE(waitUntil([&] { return !devices->notifier()->state().isLoading(); }));
        return devices->notifier();
    }

    QTemporaryDir dir;
    test::DevBackendProcess backend;
    QString email, password;
    QUrl baseUrl;
    std::unique_ptr<root::ProviderContainer> first, second;
};

TEST_F(DevBackendAccountTest, NicknameChangeAndDiscardingTheOtherDevice)
{
    AllLogLines log;
    ElevationController *elevation = first->read<ElevationProvider>()->controller();
    const auto wrong = outcome(elevation->elevateWithPassword("not the password"));
    ASSERT_TRUE(wrong && wrong->ok());
    EXPECT_FALSE(wrong->value());
    const QString token = *first->auth()->state().token;
    // Locked: the backend refuses the change.
    const auto locked =
        outcome(first->read<AccountApi>()->updateAccount(token, {.nickname = QStringLiteral("Locked")}));
    ASSERT_TRUE(locked && locked->ok());
    EXPECT_FALSE(locked->value());

    ASSERT_TRUE(outcome(first->read<ElevationProvider>()->controller()->elevateWithPassword(password)));
    ASSERT_TRUE(first->read<ElevationProvider>()->elevated());
    const auto changed =
        outcome(first->read<AccountApi>()->updateAccount(token, {.nickname = QStringLiteral("Focus Fan")}));
    ASSERT_TRUE(changed && changed->ok());
    EXPECT_TRUE(changed->value());
    const auto profile = outcome(first->read<ProfileApi>()->fetchProfile());
    ASSERT_TRUE(profile && profile->ok());
    EXPECT_EQ(profile->value().userName, "Focus Fan");

    // Both devices are listed; only this one is marked.
    DeviceSessionsNotifier *devices = loadedDevices(*first);
    ASSERT_TRUE(devices->state().hasData()) << devices->state().error().textForm().toStdString();
    ASSERT_EQ(devices->state().value().size(), 2);
    QString other;
    int current = 0;
    for (const DeviceSession &s : devices->state().value()) {
        const bool mine =
            DeviceSessionsListController::rowFor(s, token, QDateTime::currentDateTime()).value("current").toBool();
        current += mine ? 1 : 0;
        if (!mine)
            other = s.sessionId;
        EXPECT_EQ(s.ip, "127.0.0.1");
    }
    EXPECT_EQ(current, 1);
    EXPECT_NE(other, *second->auth()->state().token); // another device's token never shows

    const auto discarded = outcome(devices->discardDeviceSession(other));
    ASSERT_TRUE(discarded && discarded->ok());
    EXPECT_TRUE(discarded->value().ok);
    EXPECT_EQ(devices->state().value().size(), 1);

    // The discarded device's next request is refused at once.
    const auto refused = outcome(second->read<ProfileApi>()->fetchProfile());
    ASSERT_TRUE(refused && !refused->ok());
    EXPECT_EQ(refused->error().textForm(), "Exception: Failed to load user data: 401");
    EXPECT_TRUE(loadedDevices(*second)->state().hasError());

    // No secret in any line the clients logged meanwhile.
    const QString secondToken = *second->auth()->state().token;
    for (const QString &line : AllLogLines::lines()) {
        for (const QString &secret : {token, secondToken, password}) {
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        }
    }
}

} // namespace
} // namespace twk::account
