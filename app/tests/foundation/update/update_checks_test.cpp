/*
 * Drives UpdateChecks through its three seams: a messenger whose host side is scripted, a clock
 * that is a plain variable, and timers that tick on demand. A test sets the host's answers or
 * holds them back, starts a request, and then reads the effects from the recorded calls, the live
 * timers and the captured log. Time passes only through advance(), and a due timer still does
 * nothing until it is ticked. The gate tests add a fake screen that records what it is told to
 * show, with a promise standing for the page's lifetime.
 */
#include "update/update_checks.h"

#include "channels/updater_channel.h"
#include "update/update_gate.h"

#include "support/fake_timers.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QHash>

#include <deque>

using namespace twk;
using namespace std::chrono_literals;
using channels::ChannelResult;
using test::FakeTimers;
using update::UpdateChecks;

namespace {

// The host's side of the updater channel: each method answers as told; a
// held method keeps its replies until the test answers them.
struct FakeHost {
    FakeHost()
    {
        // The handler captures this, so the host must stay where it was built. Each call is
        // recorded before the choice to hold or answer it, so calls also counts requests that are
        // still waiting. A method without an entry in answers gets a success that carries no
        // value.
        messenger.setMethodCallHandler(
            channels::UpdaterChannel::kName, [this](const channels::MethodCall &call, channels::ChannelReply reply) {
                calls << call.method;
                if (held.contains(call.method))
                    pending.push_back(reply);
                else
                    reply.send(answers.value(call.method, ChannelResult::success()));
            });
    }
    // Answers the oldest held reply.
    void answer(const ChannelResult &result)
    {
        // Guards front() on an empty queue. A failed ASSERT leaves only this helper, so the
        // calling test carries on after it.
        ASSERT_FALSE(pending.empty());
        pending.front().send(result);
        pending.pop_front();
    }

    channels::ChannelMessenger messenger;
    QHash<QString, ChannelResult> answers;
    QSet<QString> held;
    std::deque<channels::ChannelReply> pending;
    QStringList calls;
};

// What the gate did to its screen.
class FakeGateUi : public update::UpdateGateUi {
public:
    // A test can turn this false while the object still exists, which is a different case from
    // destroying the screen.
    bool isMounted() const override { return mounted; }
    void showCheckingDialog() override { events << "show dialog"; }
    void closeCheckingDialog() override { events << "close dialog"; }
    Task<Done> showUpdateRequiredPage() override
    {
        events << "show page";
        return pageShown.task();
    }

    bool mounted = true;
    QStringList events;
    // Keeps the gate in its page step until a test resolves it. Resolved beforehand, the page step
    // ends as soon as it is reached, with that value or error.
    Promise<Done> pageShown;
};

using twk::test::outcome;

class UpdateChecksTest : public ::testing::Test {
protected:
    // The clock lambda reads now on every call, so a later advance() is seen without telling
    // checks about it.
    UpdateChecksTest()
        : checks({&host.messenger, [this] { return now; }, timers.factory()})
    { }

    // Moves the clock only and ticks no timer. From the 9:00 start, 59min gives 9:59; a negative
    // step sets the clock back.
    void advance(std::chrono::minutes by) { now = now.addSecs(std::chrono::seconds(by).count()); }
    // Lets every queued call and reply run.
    void settle()
    {
        // Needed where the expected outcome is that nothing happens and there is no condition to
        // wait for. Several rounds are run because handling one event can queue another.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // host, timers and now are declared before checks, so they are built first and destroyed last.
    // A timer held by checks takes itself out of timers.live in its destructor, which needs timers
    // to be still there.
    FakeHost host;
    FakeTimers timers;
    QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(9, 0));
    UpdateChecks checks;
    test::LogCapture log {"twk.update"};
};

const QString kBackground = QStringLiteral("checkForUpdatesInBackground");

} // namespace

TEST_F(UpdateChecksTest, LaunchCheckIsForcedOnceAndStartsTheHourlyTimer)
{
    ASSERT_TRUE(outcome(checks.requestLaunchUpdateCheck()));
    EXPECT_EQ(host.calls, QStringList {kBackground});
    EXPECT_EQ(checks.lastDeliveredCheck(), now);
    ASSERT_EQ(timers.live.size(), 1);
    EXPECT_EQ(timers.live.first()->interval, 1h);
    EXPECT_EQ(
        log.lines(), (QStringList {"Requesting update check (launch).", "Update check request delivered (launch)."}));

    // Again: no second launch check, and the running timer is kept.
    ASSERT_TRUE(outcome(checks.requestLaunchUpdateCheck()));
    EXPECT_EQ(host.calls.size(), 1);
    // made counts creations, so it would also show a timer that was cancelled and replaced, which
    // live.size() alone would not.
    EXPECT_EQ(timers.made, 1);
}

TEST_F(UpdateChecksTest, PeriodicTickWithinAnHourIsSkippedButAForcedCheckGoesOut)
{
    ASSERT_TRUE(outcome(checks.requestLaunchUpdateCheck()));
    // The clock reads 9:59 and the launch check was delivered at 9:00, so the tick finds less than
    // an hour gone and sends nothing.
    advance(59min);
    timers.tickAll();
    settle();
    EXPECT_EQ(host.calls.size(), 1);

    // The same moment, but forced: the hour is not consulted and a second call goes out.
    ASSERT_TRUE(outcome(checks.requestBackgroundUpdateCheck("manual", true)));
    EXPECT_EQ(host.calls.size(), 2);

    // The clock now reads 11:00, 61 minutes after the forced check at 9:59, so this tick is due.
    advance(61min);
    timers.tickAll();
    // tickAll() gives back no task to wait on, so the delivery line in the log marks the end of
    // the request.
    ASSERT_TRUE(
        test::waitUntil([&] { return !log.linesStartingWith("Update check request delivered (periodic)").isEmpty(); }));
    EXPECT_EQ(host.calls.size(), 3);
}

// A clock set back makes the last check lie in the future: too soon, not due.
TEST_F(UpdateChecksTest, ClockSetBackCountsAsTooSoon)
{
    ASSERT_TRUE(outcome(checks.requestLaunchUpdateCheck()));
    // The clock reads 7:00 against a last check at 9:00, which makes the elapsed time minus 120
    // minutes. The request below is not forced, so the hourly rule applies to it.
    advance(-120min);
    ASSERT_TRUE(outcome(checks.requestBackgroundUpdateCheck("periodic")));
    EXPECT_EQ(host.calls.size(), 1);
}

TEST_F(UpdateChecksTest, ResumeWithoutPauseWhileARequestIsInFlightDoesNothing)
{
    // Holding the reply keeps the launch request in flight while resume is called.
    host.held << kBackground;
    auto launch = checks.requestLaunchUpdateCheck();
    ASSERT_TRUE(test::waitUntil([&] { return host.pending.size() == 1; }));
    ASSERT_TRUE(checks.checkInFlight());

    ASSERT_TRUE(outcome(checks.resumeUpdateChecks()));
    EXPECT_EQ(host.calls.size(), 1);
    // The hourly timer starts only once the launch request has been answered, so none is live
    // here; the last line finds it after the reply.
    EXPECT_TRUE(timers.live.isEmpty());
    EXPECT_FALSE(checks.pausedForSession());

    host.answer(ChannelResult::success());
    ASSERT_TRUE(outcome(std::move(launch)));
    EXPECT_EQ(timers.live.size(), 1);
}

TEST_F(UpdateChecksTest, ResumeAfterAPauseSendsOneForcedCheckThenANewHourlyTimer)
{
    ASSERT_TRUE(outcome(checks.requestLaunchUpdateCheck()));
    checks.pauseUpdateChecks();
    EXPECT_TRUE(timers.live.isEmpty());
    EXPECT_TRUE(log.lines().contains("Paused update checks during focus session."));
    // Paused: neither a tick nor a forced request goes out.
    ASSERT_TRUE(outcome(checks.requestBackgroundUpdateCheck("manual", true)));
    EXPECT_EQ(host.calls.size(), 1);

    // Only ten minutes since the last delivery, so the check sent on resume can go out only
    // because it is forced.
    advance(10min);
    log.clear();
    ASSERT_TRUE(outcome(checks.resumeUpdateChecks()));
    EXPECT_EQ(host.calls.size(), 2);
    EXPECT_EQ(log.lines(),
        (QStringList {"Requesting update check (focus session ended).",
            "Update check request delivered (focus session ended)."}));
    EXPECT_EQ(checks.lastDeliveredCheck(), now);
    ASSERT_EQ(timers.live.size(), 1);
    // One timer from the launch and one from the resume; pausing removed the first instead of
    // suspending it.
    EXPECT_EQ(timers.made, 2);
    EXPECT_EQ(timers.live.first()->interval, 1h);
}

TEST_F(UpdateChecksTest, HostWithoutUpdaterStopsEveryCheckAndNeverBlocksASession)
{
    host.answers[kBackground] = ChannelResult::notImplemented();
    ASSERT_TRUE(outcome(checks.requestLaunchUpdateCheck()));
    const QStringList unavailable = log.linesStartingWith("Native updater channel unavailable: ");
    EXPECT_EQ(unavailable.size(), 1);
    EXPECT_TRUE(timers.live.isEmpty());
    EXPECT_EQ(timers.made, 0);
    EXPECT_FALSE(checks.updaterAvailable());
    // The launch check stays undone, so what stops the second launch request below is the missing
    // updater, not the once-only rule.
    EXPECT_FALSE(checks.launchCheckDone());
    EXPECT_FALSE(checks.lastDeliveredCheck());

    ASSERT_TRUE(outcome(checks.requestLaunchUpdateCheck()));
    checks.pauseUpdateChecks();
    ASSERT_TRUE(outcome(checks.resumeUpdateChecks()));
    ASSERT_TRUE(outcome(checks.runForegroundUpdateCheck()));
    // Still the single background call: the second launch, the resume and the foreground check all
    // end without reaching the host.
    EXPECT_EQ(host.calls.size(), 1);
    EXPECT_EQ(timers.made, 0);

    // The host has no scripted answer for this query and would reply with an empty success, which
    // reads as false. The error therefore comes from what checks learned earlier.
    auto query = outcome(checks.queryUpdateAvailable());
    ASSERT_TRUE(query && !query->ok());
    EXPECT_EQ(query->error().textForm(), "Exception: Native updater channel unavailable");

    FakeGateUi ui;
    auto gate = outcome(checks.updateGate(ui));
    ASSERT_TRUE(gate && gate->ok());
    // A query that fails lets the session start: the dialog is closed, the failure is logged and
    // the gate gives true.
    EXPECT_TRUE(gate->value());
    EXPECT_EQ(ui.events, (QStringList {"show dialog", "close dialog"}));
    EXPECT_EQ(log.linesStartingWith("UpdateGate check failed: ").size(), 1);
}

TEST_F(UpdateChecksTest, FailedBackgroundRequestIsLoggedAndNotCountedAsDelivered)
{
    struct Case {
        ChannelResult reply;
        const char *line;
    } cases[] = {
        {ChannelResult::failure({"ABORTED", "The probe was aborted.", {}}),
            "Native update check failed: The probe was aborted."},
        {ChannelResult::failure({"ABORTED", "", {}}), "Native update check failed: ABORTED"},
    };
    for (const Case &c : cases) {
        host.answers[kBackground] = c.reply;
        log.clear();
        // The second round is sent although the clock has not moved, because a failed request
        // records no delivery from which the hour could count.
        ASSERT_TRUE(outcome(checks.requestBackgroundUpdateCheck("periodic")));
        EXPECT_TRUE(log.lines().contains(c.line)) << log.lines().join('|').toStdString();
        EXPECT_FALSE(checks.lastDeliveredCheck());
        EXPECT_FALSE(checks.checkInFlight());
        EXPECT_TRUE(checks.updaterAvailable());
    }
}

TEST_F(UpdateChecksTest, QueryReadsTheHostsTruthValue)
{
    struct Case {
        const char *name;
        ChannelResult reply;
        std::optional<bool> available; // none: the query fails
    } cases[] = {
        {"true", ChannelResult::success(true), true},
        {"false", ChannelResult::success(false), false},
        {"no value", ChannelResult::success(), false},
        {"not a truth value", ChannelResult::success(QStringLiteral("true")), std::nullopt},
        {"superseded", ChannelResult::failure({"CHECK_SUPERSEDED", "A newer update check superseded this one.", {}}),
            std::nullopt},
        {"not implemented", ChannelResult::notImplemented(), std::nullopt},
    };
    for (const Case &c : cases) {
        host.answers["hasUpdateAvailable"] = c.reply;
        auto r = outcome(checks.queryUpdateAvailable());
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->ok(), c.available.has_value()) << c.name;
        if (r->ok() && c.available) {
            EXPECT_EQ(r->value(), *c.available) << c.name;
        }
    }
    // Only the background request learns that the host has no updater.
    EXPECT_TRUE(checks.updaterAvailable());
}

TEST_F(UpdateChecksTest, AvailableUpdateShowsThePageAndHoldsEverySessionUntilItEnds)
{
    host.answers["hasUpdateAvailable"] = ChannelResult::success(true);
    FakeGateUi ui;
    std::optional<Result<bool>> first;
    QObject receiver;
    // The gate does not finish before the page ends, so the result is collected in a callback
    // while the test goes on.
    checks.updateGate(ui).then(&receiver, [&](Result<bool> r) { first = r; });
    ASSERT_TRUE(test::waitUntil([&] { return ui.events.contains("show page"); }));
    EXPECT_EQ(ui.events, (QStringList {"show dialog", "close dialog", "show page"}));
    EXPECT_TRUE(checks.updateScreenShown());
    EXPECT_FALSE(first);

    // A second start attempt meanwhile: held back at once, without any dialog.
    FakeGateUi second;
    auto again = outcome(checks.updateGate(second));
    ASSERT_TRUE(again && again->ok());
    EXPECT_FALSE(again->value());
    EXPECT_TRUE(second.events.isEmpty());
    // The second attempt was turned away from the shown-page state alone, without another query to
    // the host.
    EXPECT_EQ(host.calls.count("hasUpdateAvailable"), 1);

    ui.pageShown.resolve(Done {});
    ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }));
    ASSERT_TRUE(first->ok());
    // The end of the page does not release this attempt; it still gives false. Only the flag is
    // cleared, so a later attempt can ask again.
    EXPECT_FALSE(first->value());
    EXPECT_FALSE(checks.updateScreenShown());
}

TEST_F(UpdateChecksTest, NoUpdateLetsTheSessionStart)
{
    host.answers["hasUpdateAvailable"] = ChannelResult::success(false);
    FakeGateUi ui;
    auto gate = outcome(checks.updateGate(ui));
    ASSERT_TRUE(gate && gate->ok());
    EXPECT_TRUE(gate->value());
    EXPECT_EQ(ui.events, (QStringList {"show dialog", "close dialog"}));
}

// The screen that asked may go away while the host answers: it is not touched
// again, and without it no page is shown.
TEST_F(UpdateChecksTest, ScreenGoneDuringTheCheckIsNotTouched)
{
    for (bool available : {true, false}) {
        host.held << "hasUpdateAvailable";
        host.calls.clear();
        auto ui = std::make_unique<FakeGateUi>();
        // This local hides the outcome() helper, so the loop waits with waitUntil() instead.
        std::optional<Result<bool>> outcome;
        QObject receiver;
        checks.updateGate(*ui).then(&receiver, [&](Result<bool> r) { outcome = r; });
        ASSERT_TRUE(test::waitUntil([&] { return host.pending.size() == 1; }));
        // Destroys the screen while the query is unanswered; a later call on it would touch freed
        // memory.
        ui.reset();
        host.answer(ChannelResult::success(available));
        ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
        ASSERT_TRUE(outcome->ok());
        // The answer counts even without a screen: an available update gives false, though no page
        // could be shown, and no update gives true.
        EXPECT_EQ(outcome->value(), !available);
        EXPECT_FALSE(checks.updateScreenShown());
    }
}

TEST_F(UpdateChecksTest, UnmountedScreenKeepsItsDialogAndGetsNoPage)
{
    host.held << "hasUpdateAvailable";
    FakeGateUi ui;
    std::optional<Result<bool>> outcome;
    QObject receiver;
    checks.updateGate(ui).then(&receiver, [&](Result<bool> r) { outcome = r; });
    ASSERT_TRUE(test::waitUntil([&] { return host.pending.size() == 1; }));
    // The object lives on but reports itself unmounted, so the reply leads to neither a close nor
    // a page, and the session is still held back.
    ui.mounted = false;
    host.answer(ChannelResult::success(true));
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->value());
    EXPECT_EQ(ui.events, QStringList {"show dialog"});
}

TEST_F(UpdateChecksTest, FailedPagePushReachesTheCallerAndFreesTheGate)
{
    host.answers["hasUpdateAvailable"] = ChannelResult::success(true);
    FakeGateUi ui;
    // Resolved before the gate runs, so the page step fails the moment it is reached.
    ui.pageShown.resolve(Error::program("no navigator"));
    auto gate = outcome(checks.updateGate(ui));
    ASSERT_TRUE(gate);
    // Unlike a failed query, which lets the session start, a failed page goes to the caller as an
    // error.
    ASSERT_FALSE(gate->ok());
    EXPECT_EQ(gate->error().message, "no navigator");
    // Left set, this flag would hold back every later attempt.
    EXPECT_FALSE(checks.updateScreenShown());
}

TEST_F(UpdateChecksTest, ForegroundCheck)
{
    ASSERT_TRUE(outcome(checks.requestLaunchUpdateCheck()));
    host.answers["checkForUpdates"] = ChannelResult::failure({"BUSY", "", {}});
    ASSERT_TRUE(outcome(checks.runForegroundUpdateCheck()));
    EXPECT_TRUE(log.lines().contains("Foreground update check failed: BUSY"));
    // An ordinary failure is only logged. The not-implemented reply below is what marks the
    // updater as missing.
    EXPECT_TRUE(checks.updaterAvailable());

    // Without an updater the checks stop, but the running timer is left alone.
    host.answers["checkForUpdates"] = ChannelResult::notImplemented();
    ASSERT_TRUE(outcome(checks.runForegroundUpdateCheck()));
    EXPECT_FALSE(checks.updaterAvailable());
    EXPECT_EQ(timers.live.size(), 1);
    EXPECT_EQ(host.calls.count("checkForUpdates"), 2);
}
