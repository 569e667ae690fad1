/*
 * Drives the settings dialog's controller against a real settings database, checking its parsing,
 * its editing rules and what saving leaves in the row. Two plain tests call the static text
 * helpers; the rest share a fixture holding a fake server, a signed-in scope and that scope's
 * settings notifier. A typical test changes the row with raw SQL, reloads the notifier, opens the
 * dialog, edits and saves, then reads the row back through the repository. The reload has to come
 * before the dialog opens, because a raw statement does not touch the state the notifier already
 * holds.
 */
#include "settings/app_settings_controller.h"

#include "database/app_database.h"
#include "gecko/firefox_warning_mute_store.h"
#include "settings/user_settings_notifier.h"
#include "settings/user_settings_repository.h"
#include "support/fake_http_server.h"
#include "support/signed_in_container.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace twk::sessions {
namespace {

using Phase = AppSettingsController::Phase;

TEST(AppSettingsController, TheHoldTextIsAWholeNumberOfSecondsFromOne)
{
    // The upper bound comes from a signed 64-bit count of microseconds, whose maximum is
    // 9223372036854775807. 9223372036854 seconds times 1000000 is 9223372036854000000 and fits;
    // one second more gives 9223372036855000000 and does not. The twenty nines overflow even as
    // plain seconds, so the parser must report that instead of wrapping round.
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"45", 45},
        {"  12 \t", 12},
        {"+7", 7},
        {"1", 1},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"4 5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x1F", std::nullopt},
        {"12.5", std::nullopt},
        {"\xD9\xA3", std::nullopt}, // an Arabic-Indic three: digits are ASCII only
        {"9223372036854", 9223372036854}, // the most that still counts in microseconds
        {"9223372036855", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    // The cases are UTF-8 bytes, so fromUtf8 is what turns the two bytes of the Arabic-Indic digit
    // into one character. Streaming the text names the failing case.
    for (const auto &[text, seconds] : cases)
        EXPECT_EQ(AppSettingsController::parseHoldSeconds(QString::fromUtf8(text)), seconds) << text;
}

TEST(AppSettingsController, TheBrowserWarningsSummaryNamesTheCountsAboveZero)
{
    using setup::BrowserWarningsSummary;
    // The three numbers are monitored, dismissed and stale, in that order. A zero drops its part
    // together with the separator, so {2, 0, 1} gives two parts and not "0 dismissed". Three zeros
    // mean the count ran and found nothing, while no summary at all falls back to the general
    // description of the row.
    const std::pair<std::optional<BrowserWarningsSummary>, const char *> cases[] = {
        {BrowserWarningsSummary {2, 0, 1}, "2 monitored · 1 stale"},
        {BrowserWarningsSummary {1, 1, 0}, "1 monitored · 1 dismissed"},
        {BrowserWarningsSummary {0, 3, 0}, "3 dismissed"},
        {BrowserWarningsSummary {4, 5, 6}, "4 monitored · 5 dismissed · 6 stale"},
        {BrowserWarningsSummary {0, 0, 0}, "No Firefox-family browsers detected"},
        {std::nullopt, "Manage Firefox-family warning prompts"},
    };
    for (const auto &[summary, text] : cases)
        EXPECT_EQ(AppSettingsController::summaryText(summary), QString::fromUtf8(text));
}

// The dialog over the settings of a signed-in scope's database.
class AppSettingsDialogTest : public ::testing::Test {
protected:
    // Waiting for the first load here lets each test start from a notifier that holds a value.
    // Without it, a test's SQL could run while that load was still reading the row.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        scope = std::make_unique<test::SignedInScope>(server);
        notifier = (*scope)->container()->read<UserSettingsNotifier>();
        ASSERT_TRUE(test::waitUntil([&] { return notifier->hasValue(); }));
    }
    // Returns as soon as the controller leaves Loading, whether it ended in Ready or in Failed, so
    // the tests of a missing row can use it too. The caller owns the dialog and must drop it
    // before the scope goes.
    std::unique_ptr<AppSettingsController> open()
    {
        auto dialog = std::make_unique<AppSettingsController>();
        dialog->setScope(scope->get());
        EXPECT_TRUE(test::waitUntil([&] { return dialog->phase() != Phase::Loading; }));
        return dialog;
    }
    // The spy is connected before save() so that a close request emitted during the call is
    // counted as well. A failed ASSERT here leaves this helper but does not stop the calling test.
    void saveAndWait(AppSettingsController &dialog)
    {
        QSignalSpy closing(&dialog, &AppSettingsController::closeRequested);
        dialog.save();
        ASSERT_TRUE(test::waitUntil([&] { return !closing.isEmpty(); }));
    }
    // Reads the row through the repository, so a test sees what was stored and not what the
    // notifier believes. When loading fails the result is {-1, false}, which equals none of the
    // expected settings and makes the comparison fail.
    UserSettings stored()
    {
        std::optional<Result<UserSettings>> loaded;
        // Declared after the result it guards, so it is destroyed first and no late callback can
        // write to a dead local.
        QObject context;
        (*scope)->container()->read<UserSettingsRepository>()->load().then(
            &context, [&](Result<UserSettings> r) { loaded = r; });
        EXPECT_TRUE(test::waitUntil([&] { return loaded.has_value(); }));
        return loaded && loaded->ok() ? loaded->value() : UserSettings {-1, false};
    }
    // Changes the database behind the notifier's back. If opening fails, the ASSERT in the
    // callback returns from the lambda alone; done then stays false and the wait below fails the
    // helper.
    void sql(const QString &statement)
    {
        bool done = false;
        QObject context;
        db::openAppDatabase(scope->config().databasePath(), &context, [&](auto opened) {
            ASSERT_TRUE(opened.ok());
            opened.value()->rawQuery(statement, {}, &context, [&](auto) { done = true; });
        });
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    }

    // The scope is built on a reference to this server, so the server is declared first and
    // destroyed last.
    test::FakeHttpServer server;
    std::unique_ptr<test::SignedInScope> scope;
    UserSettingsNotifier *notifier = nullptr;
};

TEST_F(AppSettingsDialogTest, AFreshDatabaseOpensOnThirtySecondsWithMessagesShown)
{
    auto dialog = open();
    EXPECT_EQ(dialog->phase(), Phase::Ready);
    EXPECT_FALSE(dialog->editing());
    EXPECT_EQ(dialog->holdText(), QStringLiteral("30"));
    EXPECT_TRUE(dialog->motivationShown());
}

// Save Changes stores a valid hold duration and always the switch, touched
// or not. An invalid hold text keeps edit mode with its message under the
// field, and Save does nothing until the text is fixed.
TEST_F(AppSettingsDialogTest, SaveWaitsForAValidHoldDurationAndAlwaysStoresTheSwitch)
{
    struct Case {
        const char *typed;
        std::optional<bool> switched;
        const char *error; // empty: valid
        // For a valid text this is the typed number; for an invalid one it is the 20 typed as the
        // correction. The switch is true unless the case turns it off.
        UserSettings after; // an invalid text is fixed to 20 before saving
    } cases[] = {
        {"45", std::nullopt, "", {45, true}},
        {" 12 ", false, "", {12, false}},
        {"abc", false, "Use whole seconds, digits only.", {20, false}},
        {"12.5", std::nullopt, "Use whole seconds, digits only.", {20, true}},
        {"0", std::nullopt, "The hold time must be at least 1 second.", {20, true}},
        {"-5", true, "The hold time must be at least 1 second.", {20, true}},
        {"99999999999999999999", std::nullopt, "The hold time can be at most 9223372036854 seconds.", {20, true}},
        // Leaving edit mode refills an emptied field with the stored number.
        {"", std::nullopt, "", {30, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Each pass starts from 30 and shown again, since the pass before has saved its own
        // values, such as 45 or {12, false}.
        sql("UPDATE user_settings SET cancel_hold_duration = 30, show_motivational_messages = 1 WHERE id = 1");
        bool reloaded = false;
        notifier->reloadUserSettings().then(notifier, [&](Result<Done>) { reloaded = true; });
        ASSERT_TRUE(test::waitUntil([&] { return reloaded; }));

        auto dialog = open();
        dialog->startEditing();
        dialog->setHoldText(QString::fromUtf8(c.typed));
        dialog->finishEditing();
        // The switch is set after the attempt to leave edit mode. For "abc" this shows that
        // redrawing the form keeps an invalid text and its error; the refill applies to an empty
        // field.
        if (c.switched)
            dialog->setMotivation(*c.switched);
        const QString error = QString::fromUtf8(c.error);
        EXPECT_EQ(dialog->holdError(), error);
        EXPECT_EQ(dialog->canSave(), error.isEmpty());
        EXPECT_EQ(dialog->editing(), !error.isEmpty());
        if (!error.isEmpty()) {
            QSignalSpy closing(dialog.get(), &AppSettingsController::closeRequested);
            dialog->save();
            EXPECT_TRUE(closing.isEmpty());
            EXPECT_FALSE(dialog->saving());
            // Reading the row also runs the event loop, which gives a write wrongly started by
            // save() time to show up.
            EXPECT_EQ(stored(), (UserSettings {30, true})) << "nothing stored";
            // The dialog is still in edit mode here. Correcting the text is enough to enable Save,
            // without calling finishEditing() again.
            dialog->setHoldText(QStringLiteral("20"));
            EXPECT_TRUE(dialog->canSave());
        }
        saveAndWait(*dialog);
        EXPECT_EQ(stored(), c.after);
    }
}

// The switch is written even when nobody touched it: a stored "off" stays off.
TEST_F(AppSettingsDialogTest, AnUntouchedSwitchStoresTheStoredValue)
{
    // The hold column is left at its default, so the row becomes {30, false}. A dialog that saved
    // a default for the switch would turn it back to true.
    sql("UPDATE user_settings SET show_motivational_messages = 0 WHERE id = 1");
    bool reloaded = false;
    notifier->reloadUserSettings().then(notifier, [&](Result<Done>) { reloaded = true; });
    ASSERT_TRUE(test::waitUntil([&] { return reloaded; }));
    auto dialog = open();
    EXPECT_FALSE(dialog->motivationShown());
    saveAndWait(*dialog);
    EXPECT_EQ(stored(), (UserSettings {30, false}));
}

TEST_F(AppSettingsDialogTest, CancelStoresNothing)
{
    auto dialog = open();
    dialog->startEditing();
    dialog->setHoldText(QStringLiteral("45"));
    dialog->finishEditing();
    dialog->setMotivation(false);
    // Cancelling is simply destroying the controller without save(). The edits 45 and false lived
    // in the dialog, so both the row and the notifier must still hold the old values.
    dialog.reset();
    EXPECT_EQ(stored(), (UserSettings {30, true}));
    EXPECT_EQ(notifier->cancelHoldDuration(), 30);
}

// Typing leaves an emptied field empty, asking for seconds with Save held
// back; the next redraw of the form (leaving edit mode, the switch) writes
// the stored number back.
TEST_F(AppSettingsDialogTest, AnEmptiedHoldFieldIsRefilledWhenTheFormIsDrawnAgain)
{
    // Nothing is saved in either pass, so the second dialog finds the same stored 30 as the first.
    for (const char *redraw : {"leave edit mode", "toggle the switch"}) {
        SCOPED_TRACE(redraw);
        auto dialog = open();
        dialog->startEditing();
        // A lone space counts as empty for the error but stays in the field as typed. Refilling at
        // this point would fight with the user's typing.
        dialog->setHoldText(QStringLiteral(" "));
        EXPECT_EQ(dialog->holdText(), QStringLiteral(" "));
        EXPECT_EQ(dialog->holdError(), QStringLiteral("Enter the hold time in seconds."));
        EXPECT_FALSE(dialog->canSave());
        if (QByteArray(redraw) == "leave edit mode")
            dialog->finishEditing();
        else
            dialog->setMotivation(false);
        EXPECT_EQ(dialog->holdText(), QStringLiteral("30"));
        EXPECT_TRUE(dialog->canSave());
    }
}

TEST_F(AppSettingsDialogTest, AMissingRowShowsTheFailure)
{
    sql("DELETE FROM user_settings");
    // The result is not awaited because open() waits for the phase to leave Loading. The notifier
    // switches to loading during this call, so the dialog does not start from the old value.
    notifier->reloadUserSettings();
    auto dialog = open();
    EXPECT_EQ(dialog->phase(), Phase::Failed);
    EXPECT_EQ(dialog->failureText(), QStringLiteral("Failed to load settings: Exception: UserSettings not found"));
}

// A store that fails still closes the dialog; readers see the failure.
TEST_F(AppSettingsDialogTest, AFailedStoreStillCloses)
{
    auto dialog = open();
    dialog->startEditing();
    dialog->setHoldText(QStringLiteral("45"));
    // The row disappears after the dialog has loaded it, so the dialog itself is valid and the
    // store is what fails, with no row left to update.
    sql("DELETE FROM user_settings");
    saveAndWait(*dialog);
    EXPECT_EQ(notifier->errorText(), QStringLiteral("Exception: UserSettings not found"));
}

// Without a host nothing is detected, so a muted id is stale; the row counts
// again each time the panel has closed.
TEST_F(AppSettingsDialogTest, TheBrowserRowCountsAgainAfterThePanel)
{
    auto *mutes = (*scope)->container()->read<setup::FirefoxWarningMuteStore>();
    // The id is muted before the dialog opens, so the first count already includes it: no browser
    // detected and one muted id give "1 stale".
    ASSERT_TRUE(test::outcome(mutes->muteFirefoxIds({QStringLiteral("org.gone.browser")})));
    auto dialog = open();
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->state().summaryCounting; }));
    EXPECT_EQ(dialog->browserSummary(), QStringLiteral("1 stale"));
    ASSERT_TRUE(test::outcome(mutes->unmuteFirefoxId(QStringLiteral("org.gone.browser"))));
    dialog->browserWarningsPanelClosed();
    // Checked before the event loop runs again: closing the panel must replace the old count at
    // once, so that "1 stale" is not shown while the new count is under way.
    EXPECT_EQ(dialog->browserSummary(), QStringLiteral("Loading…"));
    EXPECT_EQ(dialog->state().summaryRefresh, 1);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->state().summaryCounting; }));
    EXPECT_EQ(dialog->browserSummary(), QStringLiteral("No Firefox-family browsers detected"));
}

} // namespace
} // namespace twk::sessions
