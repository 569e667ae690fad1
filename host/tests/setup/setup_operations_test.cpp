/*
 * Sends method calls through a SetupHarness and checks the replies, the log lines and the traces
 * left on the fakes. It covers the extension's state word, the wait for it to be enabled, its
 * activation, starting and stopping the proxy, and the combined set-up status. Each test, and each
 * row of a table, gets a harness of its own, so no state carries over. Where a request must be in
 * flight, the test first waits for the fake to have received it and then answers it by calling the
 * operations object directly, in the role of the extension manager.
 */
#include "setup_fakes.h"

#include <gtest/gtest.h>

using namespace twk::host::setup;
using namespace twk::host::setup::test;
using twk::channels::ChannelResult;

namespace {

// Has to equal the identifier in FakeStore::ours and FakeExtensionManager::setEnabled, or their
// entries would count as another provider's.
const QString kOurs = QStringLiteral("com.brackwell.tarnwick.redirector");

// Differs from one of ours in the bundle identifier and id alone, so a test that ignores it proves
// that the provider decides ownership.
TransparentProxyConfiguration otherProvider()
{
    TransparentProxyConfiguration c = FakeStore::ours(false, ProxyConnectionStatus::Disconnected, "other");
    c.providerBundleIdentifier = QStringLiteral("com.example.vpn");
    return c;
}

} // namespace

// The records list the identifier, then whether it is enabled, then whether it awaits approval.
// The last member is the expected reply.
struct StateCase {
    const char *name;
    QList<SystemExtensionProperties> records;
    bool ourConfiguration;
    bool otherConfiguration;
    QString propertiesError;
    const char *word;
};

// An enabled record of ours decides first, then one awaiting approval, then the presence of our
// configuration. The order of records does not matter: with an awaiting one before an enabled one
// the word is still "enabled".
TEST(SystemExtensionState, WordsFollowRecordsAndConfigurations)
{
    const QList<StateCase> cases {
        {"enabled", {{kOurs, true, false}}, false, false, {}, "enabled"},
        {"awaiting approval", {{kOurs, false, true}}, false, false, {}, "awaitingApproval"},
        {"enabled wins over awaiting", {{kOurs, false, true}, {kOurs, true, false}}, false, false, {}, "enabled"},
        {"switched off with our configuration", {{kOurs, false, false}}, true, false, {}, "approvedDisabled"},
        {"switched off without configuration", {{kOurs, false, false}}, false, false, {}, "notInstalled"},
        {"no record, our configuration", {}, true, false, {}, "approvedDisabled"},
        {"other extensions do not count", {{"com.example.other", true, false}}, false, false, {}, "notInstalled"},
        {"other providers do not count", {}, false, true, {}, "notInstalled"},
        {"failed request, our configuration", {{kOurs, true, false}}, true, false, "record unreadable",
            "approvedDisabled"},
        {"failed request, nothing", {}, false, false, "record unreadable", "notInstalled"},
    };
    for (const StateCase &c : cases) {
        SetupHarness h;
        h.extensions->records = c.records;
        // A failed request discards the records. In the row with an enabled record and our
        // configuration the answer is therefore "approvedDisabled", from the configuration alone.
        h.extensions->propertiesError = c.propertiesError;
        if (c.ourConfiguration)
            h.store->configs << FakeStore::ours(false, ProxyConnectionStatus::Disconnected, "a");
        if (c.otherConfiguration)
            h.store->configs << otherProvider();
        EXPECT_EQ(h.callValue("systemExtensionState"), QVariant(QString(c.word))) << c.name;
        // The log shows that the fallback came from the failure: one line when the request failed,
        // none when it was answered.
        EXPECT_EQ(h.log.count("[SysExtState] propertiesRequest failed: record unreadable"),
            c.propertiesError.isEmpty() ? 0 : 1)
            << c.name;
    }
}

// Only one properties request may be outstanding. A second computation does not wait for it or
// share its answer; it settles for what the configuration tells.
TEST(SystemExtensionState, SecondComputationWhileARequestIsInFlightUsesTheConfigurationAlone)
{
    SetupHarness h;
    h.extensions->setEnabled(true);
    h.extensions->holdProperties = true;
    h.store->configs << FakeStore::ours(false, ProxyConnectionStatus::Disconnected, "a");
    auto first = h.call("systemExtensionState");
    // The second call must not be sent before the first request has reached the manager, or it
    // might not find one in flight.
    ASSERT_TRUE(waitUntil([&] { return h.extensions->propertiesRequests == 1; }));
    // The record says enabled, so "approvedDisabled" can only come from the configuration.
    EXPECT_EQ(h.callValue("systemExtensionState"), QVariant("approvedDisabled"));
    EXPECT_EQ(h.log.count("[SysExtState] propertiesRequest failed: propertiesRequest already in flight"), 1);
    EXPECT_FALSE(first->has_value());

    // The request in flight is answered; an answer for another request changes nothing.
    h.ops->requestFoundProperties(999, {});
    EXPECT_EQ(h.log.count("System Extension: foundProperties fired for unknown request"), 1);
    // The answer is matched by request id, and only the held id completes the first call.
    h.ops->requestFoundProperties(h.extensions->heldProperties.value(0), {{kOurs, true, false}});
    EXPECT_EQ(SetupHarness::valueOf(first), QVariant("enabled"));
}

// With an hour between polls a second one cannot happen within the test's ten-second wait, so the
// reply must come from the first.
TEST(SystemExtensionEnableWait, AnswersEnabledAtTheFirstPoll)
{
    SetupHarness h(std::chrono::hours(1));
    h.extensions->setEnabled(true);
    EXPECT_EQ(h.callValue("awaitSystemExtensionEnabled", 300), QVariant(SetupHarness::status("enabled")));
    EXPECT_EQ(h.extensions->propertiesRequests, 1);
}

// A timeout of zero or less still looks at the state once before giving up, so an extension that
// is already enabled would not be missed.
TEST(SystemExtensionEnableWait, TimeOutOfZeroPollsOnce)
{
    for (qint64 timeout : {0LL, -5LL}) {
        SetupHarness h(std::chrono::hours(1));
        h.extensions->setEnabled(false);
        EXPECT_EQ(h.callValue("awaitSystemExtensionEnabled", timeout), QVariant(SetupHarness::status("timeout")))
            << timeout;
        // Exactly one request: the wait neither skipped its poll nor began another.
        EXPECT_EQ(h.extensions->propertiesRequests, 1);
    }
}

TEST(SystemExtensionEnableWait, TheUserSwitchingItOnEndsTheWait)
{
    SetupHarness h(std::chrono::milliseconds(10));
    h.extensions->setEnabled(false);
    auto wait = h.call("awaitSystemExtensionEnabled", 300);
    // A second request shows that the first poll found the extension switched off and that the
    // wait went on.
    ASSERT_TRUE(waitUntil([&] { return h.extensions->propertiesRequests >= 2; }));
    EXPECT_FALSE(wait->has_value());
    // Takes effect at the next poll; nothing notifies the waiting call directly.
    h.extensions->setEnabled(true);
    EXPECT_EQ(SetupHarness::valueOf(wait), QVariant(SetupHarness::status("enabled")));
}

// At most one wait is open. A new one ends the older with "superseded" and takes over the polling.
TEST(SystemExtensionEnableWait, NewerWaitSupersedesAndCancelEndsIt)
{
    SetupHarness h(std::chrono::milliseconds(10));
    h.extensions->setEnabled(false);
    auto first = h.call("awaitSystemExtensionEnabled", 300);
    auto second = h.call("awaitSystemExtensionEnabled", 300);
    EXPECT_EQ(SetupHarness::valueOf(first), QVariant(SetupHarness::status("superseded")));
    // The second keeps polling until it is cancelled.
    const int polls = h.extensions->propertiesRequests;
    // Asks for at least two further requests: if 3 were counted, the loop waits for 5. A single
    // extra one could have been under way already.
    ASSERT_TRUE(waitUntil([&] { return h.extensions->propertiesRequests > polls + 1; }));
    EXPECT_FALSE(second->has_value());
    // The cancel call has its own reply, separate from the "cancelled" that the open wait
    // receives.
    EXPECT_EQ(h.callValue("cancelAwaitSystemExtensionEnabled"), QVariant(true));
    EXPECT_EQ(SetupHarness::valueOf(second), QVariant(SetupHarness::status("cancelled")));
    // A later enable reaches nobody: the cancelled poll never answers twice.
    h.extensions->setEnabled(true);
    // A wait begun after a cancel works normally, so the cancellation does not stick.
    auto third = h.call("awaitSystemExtensionEnabled", 300);
    EXPECT_EQ(SetupHarness::valueOf(third), QVariant(SetupHarness::status("enabled")));
}

// Cancelling with nothing to cancel is no error, and it must not cause a state request.
TEST(SystemExtensionEnableWait, CancelWithoutAWaitOnlyAnswersTrue)
{
    SetupHarness h;
    EXPECT_EQ(h.callValue("cancelAwaitSystemExtensionEnabled"), QVariant(true));
    EXPECT_EQ(h.extensions->propertiesRequests, 0);
}

// Only one activation may run. Another is refused with an error reply and leaves the running one
// undisturbed.
TEST(SystemExtensionActivation, SecondActivationWhileOneRunsIsBusy)
{
    SetupHarness h;
    auto first = h.call("installSystemExtension");
    ASSERT_TRUE(waitUntil([&] { return h.extensions->activationList().size() == 1; }));
    auto second = h.call("installSystemExtension");
    // Waits on the slot itself, because valueOf would turn the expected error into an invalid
    // value.
    ASSERT_TRUE(waitUntil([&] { return second->has_value(); }));
    ASSERT_TRUE((*second)->isError());
    EXPECT_EQ((*second)->error().code, QStringLiteral("BUSY"));
    EXPECT_EQ((*second)->error().message, QStringLiteral("Request active"));
    EXPECT_FALSE((*second)->error().details.isValid());
    // The refusal happened before the manager was asked, so it still has only the first request.
    EXPECT_EQ(h.extensions->activationList().size(), 1);

    // The first is still answered when its request ends.
    h.ops->requestNeedsUserApproval(h.extensions->activationList()[0]);
    // The approval reported just before lets this completion answer "enabled" directly.
    h.ops->requestDidFinish(h.extensions->activationList()[0], ActivationResult::Completed);
    EXPECT_EQ(SetupHarness::valueOf(first), QVariant(SetupHarness::status("enabled")));
    EXPECT_EQ(h.log.count("System Extension: Waiting for user approval"), 1);
    EXPECT_EQ(h.extensions->propertiesRequests, 0); // approved now: no state check
}

// When the user was not asked during this request, completion alone does not prove that the
// extension is on, so the state is looked up. Switched off with our configuration present, the
// state is "approvedDisabled" and the reply "pendingEnable".
TEST(SystemExtensionActivation, CompletionWithoutApprovalChecksTheState)
{
    struct Case {
        bool enabled;
        const char *status;
    };
    for (const Case &c : {Case {true, "enabled"}, Case {false, "pendingEnable"}}) {
        SetupHarness h;
        h.extensions->setEnabled(c.enabled);
        h.store->configs << FakeStore::ours(false, ProxyConnectionStatus::Disconnected, "a");
        auto call = h.call("installSystemExtension");
        ASSERT_TRUE(waitUntil([&] { return h.extensions->activationList().size() == 1; }));
        h.ops->requestDidFinish(h.extensions->activationList()[0], ActivationResult::Completed);
        EXPECT_EQ(SetupHarness::valueOf(call), QVariant(SetupHarness::status(c.status))) << c.status;
        // One state request per completion; the lookup is not repeated as in a wait.
        EXPECT_EQ(h.extensions->propertiesRequests, 1);
    }
}

// Walks one operations object through three activations in turn, which works only if each ending,
// including a failure, frees it for the next.
TEST(SystemExtensionActivation, RebootFailureAndUnknownRequests)
{
    SetupHarness h;
    auto reboot = h.call("installSystemExtension");
    ASSERT_TRUE(waitUntil([&] { return h.extensions->activationList().size() == 1; }));
    const RequestId firstId = h.extensions->activationList()[0];
    // An id that was not issued. Neither this completion nor the failure below may end the running
    // activation, which is answered further down.
    h.ops->requestDidFinish(firstId + 100, ActivationResult::Completed);
    EXPECT_EQ(h.log.count("System Extension: didFinishWithResult fired for unknown request"), 1);
    h.ops->requestDidFail(firstId + 100, "ignored");
    // A failure for an unknown request must not be logged as a failed activation.
    EXPECT_FALSE(h.log.hasPrefix("System Extension: activation failed"));
    h.ops->requestDidFinish(firstId, ActivationResult::WillCompleteAfterReboot);
    EXPECT_EQ(SetupHarness::valueOf(reboot), QVariant(SetupHarness::status("willCompleteAfterReboot")));

    auto failed = h.call("installSystemExtension");
    ASSERT_TRUE(waitUntil([&] { return h.extensions->activationList().size() == 2; }));
    // The error text goes unchanged into both the reply's message and the log line.
    h.ops->requestDidFail(h.extensions->activationList()[1], "No proxy back end");
    const QVariantMap expected {{"status", "failed"}, {"message", "No proxy back end"}};
    EXPECT_EQ(SetupHarness::valueOf(failed), QVariant(expected));
    EXPECT_EQ(h.log.count("System Extension: activation failed - No proxy back end"), 1);

    // Idle again: the next call starts a new request.
    h.call("installSystemExtension");
    EXPECT_TRUE(waitUntil([&] { return h.extensions->activationList().size() == 3; }));
    // Called directly on the object, the way the manager would ask, with an arbitrary request id.
    EXPECT_EQ(h.ops->actionForReplacingExtension(1), ReplacementAction::Replace);
    EXPECT_EQ(h.log.count("System Extension: Replacing extension"), 1);
}

// With only another provider's configuration present, a start must add one of ours. That puts the
// new one at index 1.
TEST(TransparentProxy, StartCreatesSavesAndStartsAConfiguration)
{
    SetupHarness h;
    h.store->configs << otherProvider();
    EXPECT_EQ(h.callValue("startProxy"), QVariant(true));
    // Fatal on a mismatch, because the next line indexes the second entry.
    ASSERT_EQ(h.store->configs.size(), 2);
    const TransparentProxyConfiguration &c = h.store->configs[1];
    EXPECT_TRUE(c.isOurs(kOurs));
    EXPECT_EQ(c.serverAddress, QStringLiteral("/state/twk-daemon/twk-agent.sock"));
    EXPECT_EQ(c.localizedDescription, QStringLiteral("Tarnwick Network Extension"));
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(c.status, ProxyConnectionStatus::Connected);
    EXPECT_FALSE(h.store->configs[0].enabled); // another provider's, untouched
    // The daemon says nothing in this test, so capture falls to the desktop proxy and it is
    // applied once.
    EXPECT_EQ(h.desktop->applies, 1);
    EXPECT_EQ(h.log.count("[Proxy] VPN tunnel started, system extension activated"), 1);

    // Stopping undoes both halves: the configuration is disabled and disconnected, and the desktop
    // settings are restored.
    EXPECT_EQ(h.callValue("stopProxy"), QVariant(true));
    EXPECT_FALSE(h.store->configs[1].enabled);
    EXPECT_EQ(h.store->configs[1].status, ProxyConnectionStatus::Disconnected);
    EXPECT_EQ(h.desktop->restores, 1);
    EXPECT_EQ(h.log.count("[Proxy] VPN tunnel stopped"), 1);
    // A second stop still answers true but finds nothing active. The first restore cleared the
    // remembered settings, so the count stays at 1.
    EXPECT_EQ(h.callValue("stopProxy"), QVariant(true));
    EXPECT_EQ(h.log.count("[Proxy] No active proxy to stop"), 1);
    EXPECT_EQ(h.desktop->restores, 1);
}

// A disabled configuration of ours is taken over instead of adding a duplicate, while an enabled
// one is left alone.
TEST(TransparentProxy, ReusesADisabledConfigurationButNotARunningOne)
{
    SetupHarness h;
    h.store->configs << FakeStore::ours(false, ProxyConnectionStatus::Disconnected, "off");
    EXPECT_EQ(h.callValue("startProxy"), QVariant(true));
    ASSERT_EQ(h.store->configs.size(), 1);
    // The old address is replaced, so a reused configuration points at the current socket.
    EXPECT_EQ(h.store->configs[0].serverAddress, QStringLiteral("/state/twk-daemon/twk-agent.sock"));
    EXPECT_TRUE(h.store->configs[0].enabled);

    // Now it runs: a second start creates a second one, and stop touches only that.
    EXPECT_EQ(h.callValue("startProxy"), QVariant(true));
    ASSERT_EQ(h.store->configs.size(), 2);
    EXPECT_EQ(h.callValue("stopProxy"), QVariant(true));
    // The object keeps track of the latest configuration it started, so the first one stays
    // enabled after the stop.
    EXPECT_TRUE(h.store->configs[0].enabled);
    EXPECT_FALSE(h.store->configs[1].enabled);
}

// The daemon's redirector leaves the desktop alone; the desktop proxy is the
// fallback; with neither no tunnel starts, as it would filter nothing.
TEST(TransparentProxy, EachMechanismStartsItsOwnWayAndNoneStartsNothing)
{
    using twk::common::CaptureMechanism;
    // The number of applies tells the mechanisms apart: 1 for the desktop proxy, 0 for the
    // redirector and for none.
    struct Case {
        const char *name;
        std::optional<CaptureMechanism> daemonSays;
        bool desktopWorks;
        bool started;
        int applies;
        QString line;
    };
    // Both refusals share this beginning; the rest depends on whether the daemon said it cannot
    // redirect or has not spoken.
    const QString none = "[Proxy] Failed to start VPN tunnel: Tarnwick cannot filter a session on this computer: ";
    // In the first row both mechanisms are usable and the desktop is still not applied, so the
    // redirector takes precedence.
    const QList<Case> cases {
        {"redirector", CaptureMechanism::Redirector, true, true, 0,
            "[Proxy] Capture mechanism: redirector: every program of the session's user"},
        {"daemon cannot redirect, desktop proxy works", CaptureMechanism::None, true, true, 1,
            "[Proxy] Capture mechanism: desktop-proxy: programs that follow GNOME's proxy settings"},
        {"no daemon yet, desktop proxy works", std::nullopt, true, true, 1,
            "[Proxy] Capture mechanism: desktop-proxy: programs that follow GNOME's proxy settings"},
        {"daemon cannot redirect, no desktop proxy", CaptureMechanism::None, false, false, 0,
            none +
                "the background service cannot redirect web traffic (it does not run as root, or nftables is "
                "missing), and GNOME's proxy settings cannot be switched (gsettings or its "
                "org.gnome.system.proxy schema is missing)."},
        {"no daemon yet, no desktop proxy", std::nullopt, false, false, 0,
            none +
                "the background service is not running, so it cannot redirect web traffic, and GNOME's proxy "
                "settings cannot be switched (gsettings or its org.gnome.system.proxy schema is missing)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetupHarness h;
        h.daemonSays(c.daemonSays);
        h.desktop->isAvailable = c.desktopWorks;
        EXPECT_EQ(h.callValue("startProxy"), QVariant(c.started));
        // On a mismatch the whole log is printed, since the count alone would not show which line
        // was written instead.
        EXPECT_EQ(h.log.count(c.line), 1) << h.log.lines().join('\n').toStdString();
        EXPECT_EQ(h.desktop->applies, c.applies);
        EXPECT_EQ(h.log.count("[Proxy] VPN tunnel started, system extension activated"), c.started ? 1 : 0);
        // The configuration is saved whichever mechanism captures; with none, nothing is.
        ASSERT_EQ(h.store->configs.size(), c.started ? 1 : 0);
        if (c.started) {
            EXPECT_EQ(h.store->configs[0].status, ProxyConnectionStatus::Connected);
        }
        // Stopping answers true in the rows where nothing was started as well.
        EXPECT_EQ(h.callValue("stopProxy"), QVariant(true));
        // The desktop is restored only if it was applied, so a redirector session leaves the
        // user's settings untouched at both ends.
        EXPECT_EQ(h.desktop->restores, c.applies);
        EXPECT_EQ(h.log.count("[Proxy] VPN tunnel stopped"), c.started ? 1 : 0);
    }
}

// Goes through a start step by step and fails one step per row. Each failure answers false, logs
// its reason and leaves nothing marked as active.
TEST(TransparentProxy, EveryStartFailureAnswersFalse)
{
    struct Case {
        const char *name;
        void (*arrange)(SetupHarness &);
        // Shows how far the start came. A failure in loading or saving stores nothing, giving 0; a
        // failed reload or tunnel start comes after the save, giving 1.
        int configsAfter;
    };
    const QList<Case> cases {
        {"load all", [](SetupHarness &h) { h.store->failLoadAll = "broken"; }, 0},
        {"save", [](SetupHarness &h) { h.store->failSave = "broken"; }, 0},
        {"reload", [](SetupHarness &h) { h.store->failLoad = "broken"; }, 1},
        {"tunnel start", [](SetupHarness &h) { h.desktop->failApply = "broken"; }, 1},
    };
    for (const Case &c : cases) {
        SetupHarness h;
        c.arrange(h);
        EXPECT_EQ(h.callValue("startProxy"), QVariant(false)) << c.name;
        // The injected text is the same in each row, so the same line is expected whichever step
        // failed.
        EXPECT_EQ(h.log.count("[Proxy] Failed to start VPN tunnel: broken"), 1) << c.name;
        EXPECT_EQ(h.store->configs.size(), c.configsAfter) << c.name;
        // Nothing was started, so there is nothing to stop.
        EXPECT_EQ(h.callValue("stopProxy"), QVariant(true));
        EXPECT_EQ(h.log.count("[Proxy] No active proxy to stop"), 1) << c.name;
    }
}

// A failing save must not keep the user's desktop settings captured: the stop still restores them,
// answers true and forgets the configuration.
TEST(TransparentProxy, SaveFailureAfterStopIsLoggedAndClears)
{
    SetupHarness h;
    EXPECT_EQ(h.callValue("startProxy"), QVariant(true));
    // Set only after the start, which needs a working save itself.
    h.store->failSave = "disk full";
    EXPECT_EQ(h.callValue("stopProxy"), QVariant(true));
    EXPECT_EQ(h.log.count("[Proxy] Error saving preferences after stop: disk full"), 1);
    EXPECT_EQ(h.desktop->restores, 1);
    EXPECT_EQ(h.callValue("stopProxy"), QVariant(true));
    EXPECT_EQ(h.log.count("[Proxy] No active proxy to stop"), 1);
}

// A new object knows of no active configuration, yet settings remembered from before must be given
// back.
TEST(TransparentProxy, StopAfterARestartOnlyGivesBackTheUsersSettings)
{
    SetupHarness h;
    h.desktop->remembered = true; // an earlier run ended while ours were applied
    EXPECT_EQ(h.callValue("stopProxy"), QVariant(true));
    EXPECT_EQ(h.log.count("[Proxy] No active proxy to stop"), 1);
    EXPECT_EQ(h.desktop->restores, 1);
    // Nothing is saved, because there is no configuration of this run to disable.
    EXPECT_EQ(h.store->saves, 0);
    EXPECT_EQ(h.callValue("stopProxy"), QVariant(true));
    // The first stop cleared the memory, so the second does not restore again.
    EXPECT_EQ(h.desktop->restores, 1);
}

// The extension flag is true for an enabled extension, and also for one switched off or awaiting
// approval if our configuration exists. Trust and daemon flags are reported independently of it.
TEST(SetupStatus, CombinesExtensionTrustAndDaemon)
{
    struct Case {
        const char *name;
        QList<SystemExtensionProperties> records;
        bool ourConfiguration;
        bool daemon;
        bool trusted;
        bool ne;
    };
    const QList<Case> cases {
        {"all set", {{kOurs, true, false}}, false, true, true, true},
        {"approved and switched off with configuration", {{kOurs, false, false}}, true, false, false, true},
        {"awaiting approval with configuration", {{kOurs, false, true}}, true, false, false, true},
        {"not installed with configuration of another", {}, false, true, false, false},
    };
    for (const Case &c : cases) {
        SetupHarness h;
        h.extensions->records = c.records;
        if (c.ourConfiguration)
            h.store->configs << FakeStore::ours(false, ProxyConnectionStatus::Disconnected, "a");
        // Added in each row, to show that another provider's configuration does not make the
        // extension count. In the last row it is the only one, and the flag is false.
        h.store->configs << otherProvider();
        h.daemon = c.daemon;
        // Without this entry the trust store has no settings for any domain, although the NSS
        // database holds the root; the certificate then counts as not installed.
        if (c.trusted)
            h.trust->listings[TrustDomain::User] = {0, {h.trustedRoot()}};
        // The whole map is compared, so an unexpected key fails as well. With a working mechanism
        // there is no reason entry.
        const QVariantMap expected {{"networkExtensionEnabled", c.ne}, {"rootCAInstalled", c.trusted},
            {"daemonEnabled", c.daemon}, {"captureMechanism", "desktop-proxy"}};
        EXPECT_EQ(h.callValue("checkSetupStatus"), QVariant(expected)) << c.name;
        EXPECT_EQ(h.log.count("[CACheck] Probing trust domains for Tarnwick root CA"), 1) << c.name;
    }
}

// The status says which mechanism a session would use; with none the proxy
// connection is not part of a working set-up, whatever its record says, and
// once the daemon has said it cannot redirect the extension reads as absent.
TEST(SetupStatus, CarriesTheCaptureMechanismAndNoneIsNoProxyConnection)
{
    using twk::common::CaptureMechanism;
    struct Case {
        const char *name;
        std::optional<CaptureMechanism> daemonSays;
        bool desktopWorks;
        QString word;
        bool ne;
        QString state;
    };
    // The last two rows differ only in whether the daemon has spoken. Both give no proxy
    // connection, but silence leaves the state "enabled" while an explicit no turns it into
    // "notInstalled".
    const QList<Case> cases {
        {"redirector", CaptureMechanism::Redirector, false, "redirector", true, "enabled"},
        {"desktop proxy", CaptureMechanism::None, true, "desktop-proxy", true, "enabled"},
        {"none before the daemon speaks", std::nullopt, false, "none", false, "enabled"},
        {"none, the daemon said so", CaptureMechanism::None, false, "none", false, "notInstalled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetupHarness h;
        // The record is enabled in each row, so the differences in the replies come from the
        // mechanism alone.
        h.extensions->setEnabled(true);
        h.daemonSays(c.daemonSays);
        h.desktop->isAvailable = c.desktopWorks;
        const QVariantMap status = h.callValue("checkSetupStatus").toMap();
        EXPECT_EQ(status.value("captureMechanism"), QVariant(c.word));
        EXPECT_EQ(status.value("networkExtensionEnabled"), QVariant(c.ne));
        // The reason must be there with "none" and absent otherwise, so its presence can be relied
        // on as a sign that no mechanism works.
        EXPECT_EQ(status.contains("captureMechanismReason"), c.word == "none");
        if (c.word == "none") {
            EXPECT_TRUE(status.value("captureMechanismReason").toString().startsWith("Tarnwick cannot filter"));
        }
        EXPECT_EQ(h.callValue("systemExtensionState"), QVariant(c.state));
    }
}

// Without readable configurations an extension that is switched off cannot be told from one never
// set up, so the flag is false. An enabled record needs no configuration and still counts.
TEST(SetupStatus, LoadFailureLeavesOnlyTheEnabledWord)
{
    SetupHarness h;
    h.extensions->records = {{kOurs, false, false}};
    h.store->failLoadAll = "broken";
    const QVariantMap status = h.callValue("checkSetupStatus").toMap();
    EXPECT_EQ(status.value("networkExtensionEnabled"), QVariant(false));
    // Only the record changes; loading the configurations goes on failing for the second check.
    h.extensions->setEnabled(true);
    EXPECT_EQ(h.callValue("checkSetupStatus").toMap().value("networkExtensionEnabled"), QVariant(true));
}
