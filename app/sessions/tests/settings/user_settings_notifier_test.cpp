/*
 * Checks how the settings notifier loads the settings row, stores single changes and reports a
 * missing row. Each test gets its own temporary database and a provider container that opens it.
 * Reading the notifier from the container starts the first load, the setters and reloads return
 * tasks that run() waits for, and raw SQL on the same path plays the part of an outside change.
 * The tests compare the published state with the row, since the two can differ until a reload.
 */
#include "settings/user_settings_notifier.h"

#include "database/app_database.h"
#include "root/provider_container.h"
#include "settings/user_settings_repository.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace twk::sessions {
namespace {

// A provider container on a temporary database, as App builds it.
class UserSettingsNotifierTest : public ::testing::Test {
protected:
    // The opener runs later, when something in the container needs the database, and reads path
    // through this. The path must therefore be set before the container and outlive it, which the
    // member order ensures.
    UserSettingsNotifierTest()
        : path(dir.filePath("tarnwick.db"))
        , container(AppConfig {}, {}, [this](QObject *context, Completion<std::shared_ptr<db::AppDatabase>> done) {
            db::openAppDatabase(path, context, std::move(done));
        })
    { }
    // The databases are closed in the destructor's body, before the members are destroyed, so the
    // file is no longer open when the temporary directory is deleted.
    ~UserSettingsNotifierTest() override { db::closeAppDatabases(); }

    // Waits until the task completes but does not look at its result, so a failed store must be
    // checked through the notifier's state.
    void run(Task<Done> task)
    {
        bool done = false;
        QObject receiver;
        task.then(&receiver, [&](Result<Done>) { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    }
    // Waits twice, for the opening and then for the query. A failed query is reported with its
    // message and gives no rows, so the caller can carry on without reading an error as a value.
    db::Rows sql(const QString &statement)
    {
        std::optional<Result<std::shared_ptr<db::AppDatabase>>> opened;
        QObject context;
        db::openAppDatabase(path, &context, [&](auto r) { opened = r; });
        EXPECT_TRUE(test::waitUntil([&] { return opened.has_value(); }));
        std::optional<Result<db::Rows>> rows;
        opened->value()->rawQuery(statement, {}, &context, [&](auto r) { rows = r; });
        EXPECT_TRUE(test::waitUntil([&] { return rows.has_value(); }));
        EXPECT_TRUE(rows->ok()) << rows->error().message.toStdString();
        return rows->ok() ? rows->value() : db::Rows {};
    }
    db::Row storedRow() { return sql("SELECT * FROM user_settings WHERE id = 1").value(0); }
    // Waits for loading to end and not for a value, so it also serves the tests whose load is
    // meant to fail.
    UserSettingsNotifier *loaded()
    {
        auto *notifier = container.read<UserSettingsNotifier>();
        EXPECT_TRUE(test::waitUntil([&] { return !notifier->loading(); }));
        return notifier;
    }

    QTemporaryDir dir;
    QString path;
    root::ProviderContainer container;
};

TEST_F(UserSettingsNotifierTest, FreshDatabaseGivesThirtySecondsAndMessagesShown)
{
    auto *notifier = container.read<UserSettingsNotifier>();
    // The first read has started the load, but its result needs the event loop, so the state is
    // still loading here. The second read must return the same object; another one would load on
    // its own and not share changes.
    EXPECT_TRUE(notifier->loading());
    EXPECT_EQ(container.read<UserSettingsNotifier>(), notifier);
    ASSERT_TRUE(test::waitUntil([&] { return notifier->hasValue(); }));
    EXPECT_EQ(notifier->state().value(), (UserSettings {30, true}));
    EXPECT_EQ(notifier->cancelHoldDuration(), 30);
    EXPECT_TRUE(notifier->showMotivationalMessages());
    EXPECT_TRUE(notifier->errorText().isEmpty());
}

TEST_F(UserSettingsNotifierTest, EachSetterStoresItsColumnAndPublishes)
{
    auto *notifier = loaded();
    run(notifier->setCancelHoldDuration(45));
    run(notifier->setShowMotivationalMessages(false));
    EXPECT_EQ(notifier->state().value(), (UserSettings {45, false}));
    EXPECT_EQ(storedRow().value("cancel_hold_duration").toLongLong(), 45);
    EXPECT_EQ(storedRow().value("show_motivational_messages").toLongLong(), 0);
    run(notifier->setShowMotivationalMessages(true));
    EXPECT_EQ(storedRow().value("show_motivational_messages").toLongLong(), 1);
}

// Two stores under way together keep both changes in the state.
TEST_F(UserSettingsNotifierTest, OverlappingStoresKeepEachOthersChange)
{
    auto *notifier = loaded();
    // Both stores start before either is waited for. If each published a copy taken at its start,
    // the later one would bring back either 30 or true; the expected {60, false} needs each to
    // change its own field of the current state.
    auto hold = notifier->setCancelHoldDuration(60);
    auto show = notifier->setShowMotivationalMessages(false);
    run(std::move(hold));
    run(std::move(show));
    EXPECT_EQ(notifier->state().value(), (UserSettings {60, false}));
}

TEST_F(UserSettingsNotifierTest, MissingRowIsTheFailureAndSettersDoNothing)
{
    // The row is deleted before the notifier is first read, so its very first load finds nothing.
    sql("DELETE FROM user_settings");
    auto *notifier = loaded();
    ASSERT_TRUE(notifier->state().hasError());
    EXPECT_EQ(notifier->errorText(), "Exception: UserSettings not found");
    run(notifier->setCancelHoldDuration(45));
    EXPECT_EQ(notifier->errorText(), "Exception: UserSettings not found");
    // The setter must not insert a row to make up for the missing one.
    EXPECT_TRUE(sql("SELECT * FROM user_settings").isEmpty());
}

// An UPDATE of no row stored nothing: the state says so instead of showing the change.
TEST_F(UserSettingsNotifierTest, RowGoneBeforeAStoreIsAFailureNotASuccess)
{
    auto *notifier = loaded();
    ASSERT_TRUE(notifier->hasValue());
    sql("DELETE FROM user_settings");
    // Here the notifier holds a value, so unlike the test above the setter does reach the
    // database. The statement succeeds with zero rows changed, and that count has to be treated as
    // a failure.
    run(notifier->setCancelHoldDuration(45));
    EXPECT_EQ(notifier->errorText(), "Exception: UserSettings not found");
}

TEST_F(UserSettingsNotifierTest, ReloadShowsLoadingThenTheStoredValues)
{
    auto *notifier = loaded();
    // The switch is on for exactly 1, so the 2 written here must read back as false.
    sql("UPDATE user_settings SET cancel_hold_duration = 90, show_motivational_messages = 2 WHERE id = 1");
    auto reload = notifier->reloadUserSettings();
    // The old value is gone as soon as the reload is asked for, before the event loop has run.
    EXPECT_TRUE(notifier->loading());
    run(std::move(reload));
    EXPECT_EQ(notifier->state().value(), (UserSettings {90, false}));
}

// A reload asked for while the first load still runs waits for that load,
// so its caller never reads the loading state after it.
TEST_F(UserSettingsNotifierTest, ReloadDuringTheFirstLoadCompletesWithTheValue)
{
    auto *notifier = container.read<UserSettingsNotifier>();
    ASSERT_TRUE(notifier->loading());
    run(notifier->reloadUserSettings());
    EXPECT_TRUE(notifier->hasValue());
}

} // namespace
} // namespace twk::sessions
