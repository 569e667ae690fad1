/*
 * Runs the home page's startup sequence: the set-up check first, then the rating of a session. Two
 * stored flags, completed and required, decide together with the live status whether the check
 * ends quietly, shows the finalising dialog or opens the wizard. The fixture replaces the status
 * reader, the wizard, the timers and the printer, so a test moves the sequence on by firing a
 * timer, resolving the wizard's promise or reporting a dialog as closed. The flags are read back
 * from the preferences file, and the order of those steps is what most tests are about.
 */
#include "startup/home_startup_checks.h"

#include "rating/pending_rating_check.h"
#include "startup/preference_store.h"
#include "support/fake_http_server.h"
#include "support/fake_single_shot_timers.h"
#include "support/signed_in_container.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

namespace twk::sessions {
namespace {

using Dialog = HomeStartupChecks::Dialog;
using setup::SetupStatus;

// The home page's checks on a signed-in scope, with the live status, the
// set-up wizard and the timers in the test's hands.
class HomeStartupChecksTest : public ::testing::Test {
protected:
    // The replacements must be in place before a test starts the checks. They read the fixture's
    // members when called, so a test can still change the status, the wizard or the unrated reply
    // after this.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        scope = std::make_unique<test::SignedInScope>(server);
        scope->setHandler([this](const test::FakeHttpServer::Request &r) {
            // Any path other than the unrated session gets a 404, so a stray request is not
            // answered with something useful.
            if (r.path == "/sessions/unrated/last")
                return unrated;
            return test::FakeHttpServer::json(404, "{}");
        });
        checks = std::make_unique<HomeStartupChecks>();
        checks->setScope(scope->get());
        checks->setTimer(timers.timer());
        checks->setPrint([this](const QString &line) { printed << line; });
        checks->setStatusReader([this] { return Task<SetupStatus>::ready(status); });
        checks->setWizardOpener([this] {
            ++wizardsOpened;
            return wizard.task();
        });
    }
    // Opens the file anew on each call, so a test sees what the checks wrote and not an older copy
    // of its own.
    startup::PreferenceStore preferences() const { return startup::PreferenceStore(scope->config().preferencesPath); }
    // An empty optional leaves the key as it is and does not remove it. A test that needs the key
    // absent has to remove it first.
    void setFlags(std::optional<bool> completed, std::optional<bool> required)
    {
        auto store = preferences();
        if (completed)
            store.setValue(HomeStartupChecks::kSetupCompleted, *completed);
        if (required)
            store.setValue(HomeStartupChecks::kSetupRequired, *required);
    }
    std::optional<bool> completed() const { return preferences().getBool(HomeStartupChecks::kSetupCompleted); }
    std::optional<bool> required() const { return preferences().getBool(HomeStartupChecks::kSetupRequired); }
    // Gives true once the check has completed. Use it for the branches that end on their own; one
    // that waits for a dialog or a timer would make it time out.
    bool setupCheckDone()
    {
        bool done = false;
        checks->startupSetupCheck().then(checks.get(), [&](Result<Done>) { done = true; });
        return test::waitUntil([&] { return done; });
    }

    test::FakeHttpServer server;
    std::unique_ptr<test::SignedInScope> scope;
    test::FakeSingleShotTimers timers;
    QStringList printed;
    SetupStatus status {true, true, true};
    Promise<Done> wizard;
    int wizardsOpened = 0;
    test::FakeHttpServer::Response unrated = test::FakeHttpServer::json(200, "");
    // Declared last so that it is destroyed first, while the scope, the timers and the members its
    // callbacks use still exist.
    std::unique_ptr<HomeStartupChecks> checks;
};

// The branches that end without a dialog or wizard: what is printed and what
// the two flags are afterwards.
TEST_F(HomeStartupChecksTest, ReadySetUpRecordsCompletionAndKeepsARequiredFinalisation)
{
    struct Case {
        std::optional<bool> completed, required;
        std::optional<bool> completedAfter, requiredAfter;
        const char *checkLine;
    } cases[] = {
        {std::nullopt, std::nullopt, true, std::nullopt, "completed=false, required=false"},
        {true, std::nullopt, true, std::nullopt, "completed=true, required=false"},
        // The update's flag waits for a start that finds set-up completed.
        {std::nullopt, true, true, true, "completed=false, required=true"},
        {false, true, true, true, "completed=false, required=true"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.checkLine);
        // The pass before has written completed=true, and setFlags() cannot undo that for a case
        // that starts without the key.
        preferences().remove(HomeStartupChecks::kSetupCompleted);
        preferences().remove(HomeStartupChecks::kSetupRequired);
        setFlags(c.completed, c.required);
        printed.clear();
        ASSERT_TRUE(setupCheckDone());
        // A missing flag and a stored false are printed alike, which is why the first and third
        // cases expect completed=false although nothing is stored.
        EXPECT_EQ(printed,
            QStringList({QStringLiteral("[HomePage] Setup check: ") + c.checkLine,
                "[HomePage] Live setup status: SetupStatus(ne: true, ca: true, daemon: true)",
                "[HomePage] Setup all-ready, skipping welcome screen."}));
        EXPECT_EQ(completed(), c.completedAfter);
        // The required flag outlives this start when completed was missing or false. The start
        // records completion, so the next one finds both flags true and can finalise.
        EXPECT_EQ(required(), c.requiredAfter);
        EXPECT_EQ(checks->dialog(), Dialog::NoDialog);
        EXPECT_EQ(wizardsOpened, 0);
    }
}

TEST_F(HomeStartupChecksTest, AnUpdateThatNeedsSetUpIsFinalisedUnderTheDialog)
{
    setFlags(true, true);
    bool done = false;
    checks->startupSetupCheck().then(checks.get(), [&](Result<Done>) { done = true; });
    // The check is not complete while the dialog is open; it continues when dialogClosed() is
    // called. Clearing the flag any earlier would lose the finalisation if the application ended
    // in between.
    ASSERT_TRUE(test::waitUntil([&] { return checks->dialog() == Dialog::FinalizingUpdate; }));
    EXPECT_EQ(required(), true) << "kept until the dialog has closed";
    checks->dialogClosed();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(required(), std::nullopt);
    EXPECT_EQ(completed(), true);
    // There is no live status line here: with both flags set, this branch is taken without asking
    // for the status.
    EXPECT_EQ(printed,
        QStringList({"[HomePage] Setup check: completed=true, required=true",
            "[HomePage] Finalizing update with daemon restart...",
            "[HomePage] Update finalized, setup_required cleared."}));
}

// Missing set-up opens the wizard a second after the check; the flags change
// only once it has closed, and a wizard that cannot open changes neither.
TEST_F(HomeStartupChecksTest, IncompleteSetUpOpensTheWizardAfterASecond)
{
    // One missing part is enough to open the wizard; here it is the second, printed as ca.
    status = SetupStatus(true, false, true);
    setFlags(std::nullopt, true);
    bool done = false;
    checks->startupSetupCheck().then(checks.get(), [&](Result<Done>) { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return timers.waits(HomeStartupChecks::kWizardDelay); }));
    // The timer is pending but has not fired, so the wizard must still be closed.
    EXPECT_EQ(wizardsOpened, 0);
    timers.fire(HomeStartupChecks::kWizardDelay);
    ASSERT_TRUE(test::waitUntil([&] { return wizardsOpened == 1; }));
    // Gives the checks a chance to run on while the wizard is open. If they wrote the flags on
    // opening and not on closing, the two expectations below would catch it.
    QCoreApplication::processEvents();
    EXPECT_EQ(completed(), std::nullopt);
    EXPECT_EQ(required(), true);
    // Resolving the promise plays the part of the user finishing the wizard.
    wizard.resolve(Done {});
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(completed(), true);
    EXPECT_EQ(required(), std::nullopt);
    // The first line reports the flags and is covered by the tests above, so it is skipped.
    EXPECT_EQ(printed.mid(1),
        QStringList({"[HomePage] Live setup status: SetupStatus(ne: true, ca: false, daemon: true)",
            "[HomePage] Setup incomplete, showing welcome screen...",
            "[HomePage] Welcome flow finished, flag updated."}));

    // The earlier promise is already resolved, so the second round needs a new one. It holds its
    // error before the wizard is asked for, so the opener hands back a task that has already
    // failed.
    wizard = Promise<Done>();
    wizard.resolve(Error::program("The set-up wizard is not available yet."));
    // The first round left completed=true and no required flag. Both are set again, or this start
    // would not be the retry case.
    setFlags(false, true);
    printed.clear();
    done = false;
    checks->startupSetupCheck().then(checks.get(), [&](Result<Done>) { done = true; });
    // fire() reports whether a timer of that length was waiting, so polling it covers the time
    // until the check has started its delay.
    ASSERT_TRUE(test::waitUntil([&] { return timers.fire(HomeStartupChecks::kWizardDelay); }));
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(printed.last(),
        "[HomePage] Welcome flow failed, will retry next launch: Exception: The set-up wizard is not available yet.");
    // The flags keep the values set above, so the next start finds set-up incomplete again and
    // offers the wizard once more.
    EXPECT_EQ(completed(), false);
    EXPECT_EQ(required(), true);
}

TEST_F(HomeStartupChecksTest, APageGoneDuringTheWaitOpensNoWizard)
{
    status = SetupStatus(false, false, false);
    checks->run();
    ASSERT_TRUE(test::waitUntil([&] { return timers.waits(HomeStartupChecks::kWizardDelay); }));
    // The checks go away between the start of the delay and its end. Firing the timer afterwards
    // must neither open the wizard nor touch the destroyed object.
    checks.reset();
    timers.fire(HomeStartupChecks::kWizardDelay);
    QCoreApplication::processEvents();
    EXPECT_EQ(wizardsOpened, 0);
    EXPECT_EQ(completed(), std::nullopt);
}

// After the set-up check: the saving notice for 1.5 s, then the rating of the
// session that just ended, which never asks the service for an unrated one.
TEST_F(HomeStartupChecksTest, ASessionThatJustEndedIsRatedAfterTheSavingNotice)
{
    // The argument has to be set before run(), which decides from it between the saving notice and
    // the question to the service.
    checks->setRouteArguments({{PendingRatingCheck::kPendingRateSessionId, "f-42"}});
    checks->run();
    ASSERT_TRUE(test::waitUntil([&] { return checks->dialog() == Dialog::SavingSession; }));
    EXPECT_TRUE(timers.fire(HomeStartupChecks::kSavingNoticeTime));
    ASSERT_TRUE(test::waitUntil([&] { return checks->dialog() == Dialog::SessionRating; }));
    EXPECT_EQ(checks->ratingTitle(), PendingRatingCheck::endedSessionTitle());
    EXPECT_EQ(checks->ratingSessionId(), QStringLiteral("f-42"));
    checks->dialogClosed();
    EXPECT_EQ(checks->dialog(), Dialog::NoDialog);
    // The session id came with the route, so the whole sequence ends without one request to the
    // service.
    EXPECT_TRUE(scope->requests().isEmpty());
}

// Esc on the notice closes it early: the rating follows at once, and the
// notice's timer, firing later, closes nothing.
TEST_F(HomeStartupChecksTest, ANoticeClosedEarlyLeavesTheRatingOpen)
{
    checks->setRouteArguments({{PendingRatingCheck::kPendingRateSessionId, "f-7"}});
    checks->run();
    ASSERT_TRUE(test::waitUntil([&] { return checks->dialog() == Dialog::SavingSession; }));
    // The same call closes whichever dialog is open, so a late timer that used it without checking
    // would close the rating instead of the notice.
    checks->dialogClosed();
    ASSERT_TRUE(test::waitUntil([&] { return checks->dialog() == Dialog::SessionRating; }));
    // The result is ignored on purpose: it does not matter whether the timer was cancelled or is
    // still waiting, as long as the rating stays open.
    timers.fire(HomeStartupChecks::kSavingNoticeTime);
    EXPECT_EQ(checks->dialog(), Dialog::SessionRating);
}

TEST_F(HomeStartupChecksTest, WithoutTheArgumentTheLastUnratedSessionIsAskedFor)
{
    // Replaces the empty default reply. The handler returns this member when the request comes in,
    // so setting it before run() is early enough.
    unrated = test::FakeHttpServer::json(200, R"({"focusSessionId":"old-1"})");
    checks->run();
    ASSERT_TRUE(test::waitUntil([&] { return checks->dialog() == Dialog::SessionRating; }));
    EXPECT_EQ(checks->ratingTitle(), PendingRatingCheck::previousSessionTitle());
    EXPECT_EQ(checks->ratingSessionId(), QStringLiteral("old-1"));
    // No session has just been saved, so the rating opens without a notice before it, and under
    // the title for a previous session.
    EXPECT_FALSE(timers.waits(HomeStartupChecks::kSavingNoticeTime)) << "no saving notice";
}

} // namespace
} // namespace twk::sessions
