#include "controller/setup_controller.h"

#include "support/setup_fakes.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace twk::setup {
namespace {

using NePhase = NetworkExtensionInstallPhase;
using DPhase = DaemonInstallPhase;
using channels::ChannelReply;
using channels::MethodCall;
using test::FakeSetupDaemon;
using test::FakeSetupHost;
using test::outcome;
using test::waitUntil;

const QString kPem = QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");

// Short waits: the attempts and their order matter here, not the two minutes.
SetupTimings fastTimings()
{
    SetupTimings t;
    t.retryInterval = std::chrono::milliseconds(5);
    t.socketAttempts = 4;
    t.restartAttempts = 3;
    t.restartReplyTimeout = std::chrono::milliseconds(300);
    t.certificateReplyTimeout = std::chrono::milliseconds(300);
    return t;
}

QVariantMap statusMap(const QString &word, const QString &message = QString())
{
    QVariantMap map {{"status", word}};
    if (!message.isNull())
        map.insert("message", message);
    return map;
}

QJsonObject frame(const char *action, const QJsonValue &success, const QJsonValue &message = QJsonValue::Undefined)
{
    QJsonObject f {{"Action", action}, {"Success", success}};
    if (!message.isUndefined())
        f.insert("Message", message);
    return f;
}

// A controller on a fake host, recording the phases it notifies.
class SetupControllerTest : public ::testing::Test {
protected:
    void make(const QUrl &daemonUrl)
    {
        controller = std::make_unique<SetupController>();
        notifications = 0;
        nePhases.clear();
        daemonPhases.clear();
        controller->setHost(&host.messenger, daemonUrl);
        controller->setTimings(fastTimings());
        QObject::connect(controller.get(), &SetupController::changed, [this] {
            ++notifications;
            nePhases << controller->nePhase();
            daemonPhases << controller->daemonPhase();
        });
    }
    void SetUp() override { make(daemon.url()); }
    void run(Task<Done> task) { ASSERT_TRUE(outcome(std::move(task))); }
    // The distinct phases in the order they were notified.
    template<class P> static QList<P> steps(const QList<P> &all)
    {
        QList<P> out;
        for (P p : all) {
            if (out.isEmpty() || out.last() != p)
                out << p;
        }
        return out;
    }

    FakeSetupHost host;
    FakeSetupDaemon daemon;
    std::unique_ptr<SetupController> controller;
    int notifications = 0;
    QList<NePhase> nePhases;
    QList<DPhase> daemonPhases;
};

TEST(SetupPhases, TextForms)
{
    EXPECT_EQ(setupEnumText(DPhase::startingDaemon), QStringLiteral("DaemonInstallPhase.startingDaemon"));
    EXPECT_EQ(setupEnumText(NePhase::awaitingEnable), QStringLiteral("NetworkExtensionInstallPhase.awaitingEnable"));
    EXPECT_EQ(setupEnumText(NetworkExtensionVariant::reEnable), QStringLiteral("NetworkExtensionVariant.reEnable"));
}

TEST_F(SetupControllerTest, InitialFields)
{
    EXPECT_FALSE(controller->caBusy() || controller->proxyBusy() || controller->neDone() || controller->daemonDone() ||
        controller->caDone() || controller->proxyDone() || controller->disposed());
    EXPECT_EQ(controller->nePhase(), NePhase::idle);
    EXPECT_TRUE(controller->neMessage().isNull());
    EXPECT_EQ(controller->neVariant(), NetworkExtensionVariant::install);
    EXPECT_EQ(controller->daemonPhase(), DPhase::idle);
    EXPECT_TRUE(controller->daemonMessage().isNull());
}

TEST_F(SetupControllerTest, RefreshCopiesTheLiveStatusAndTheVariant)
{
    struct Case {
        const char *name;
        bool ne, ca, daemonEnabled;
        std::function<void(FakeSetupHost &)> state; // systemExtensionState
        bool daemonDone;
        NetworkExtensionVariant variant;
    };
    const QList<Case> cases {
        {"all ready", true, true, true, [](FakeSetupHost &h) { h.answer("systemExtensionState", "enabled"); }, true,
            NetworkExtensionVariant::install},
        {"approved but off", false, true, false,
            [](FakeSetupHost &h) { h.answer("systemExtensionState", "approvedDisabled"); }, false,
            NetworkExtensionVariant::reEnable},
        {"state call fails", false, false, true,
            [](FakeSetupHost &h) { h.fail("systemExtensionState", "BUSY", "Request active"); }, true,
            NetworkExtensionVariant::install},
        {"no handler", false, false, false, [](FakeSetupHost &h) { h.notImplemented("systemExtensionState"); }, false,
            NetworkExtensionVariant::install},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.status(c.ne, c.ca, c.daemonEnabled);
        c.state(host);
        make(daemon.url());
        run(controller->refreshSetupStatus());
        EXPECT_EQ(controller->neDone(), c.ne);
        EXPECT_EQ(controller->caDone(), c.ca);
        EXPECT_EQ(controller->daemonDone(), c.daemonDone);
        EXPECT_EQ(controller->daemonPhase(), c.daemonDone ? DPhase::success : DPhase::idle);
        EXPECT_EQ(controller->neVariant(), c.variant);
        EXPECT_EQ(notifications, 1);
    }
    // A daemon the host reports enabled but that does not listen is not done.
    host.status(true, true, true);
    make(test::nobodyListening());
    run(controller->refreshSetupStatus());
    EXPECT_FALSE(controller->daemonDone());
}

TEST_F(SetupControllerTest, NetworkExtensionInstallAnswers)
{
    struct Case {
        const char *name;
        std::function<void(FakeSetupHost &)> script;
        QList<NePhase> phases;
        QString message; // null: none
        bool done;
        NetworkExtensionVariant variant;
    };
    const QString fallback = "Proxy connection activation failed.";
    auto installs = [](const QVariant &v) { return [v](FakeSetupHost &h) { h.answer("installSystemExtension", v); }; };
    const QList<Case> cases {
        {"enabled", installs(statusMap("enabled")), {NePhase::installing, NePhase::success}, {}, true,
            NetworkExtensionVariant::install},
        {"enabled as a bare word", installs("enabled"), {NePhase::installing, NePhase::success}, {}, true,
            NetworkExtensionVariant::install},
        // The page slides to the re-enable card and waits for its button.
        {"pendingEnable", installs(statusMap("pendingEnable")), {NePhase::installing, NePhase::idle}, {}, false,
            NetworkExtensionVariant::reEnable},
        {"after reboot", installs(statusMap("willCompleteAfterReboot")), {NePhase::installing, NePhase::failed},
            "Proxy connection activation queued. Restart your computer to finish, then return to this step.", false,
            NetworkExtensionVariant::install},
        {"failed with message", installs(statusMap("failed", "Denied by policy")),
            {NePhase::installing, NePhase::failed}, "Denied by policy", false, NetworkExtensionVariant::install},
        {"failed without message", installs(statusMap("failed")), {NePhase::installing, NePhase::failed}, fallback,
            false, NetworkExtensionVariant::install},
        {"unknown word", installs(statusMap("sideways")), {NePhase::installing, NePhase::failed},
            "Unexpected activation state: sideways", false, NetworkExtensionVariant::install},
        {"channel error", [](FakeSetupHost &h) { h.fail("installSystemExtension", "BUSY", "Request active"); },
            {NePhase::installing, NePhase::failed}, "Request active", false, NetworkExtensionVariant::install},
        {"error without message", [](FakeSetupHost &h) { h.fail("installSystemExtension", "X", QString()); },
            {NePhase::installing, NePhase::failed}, fallback, false, NetworkExtensionVariant::install},
        // A host without the handler must not leave the button spinning.
        {"no handler", [](FakeSetupHost &h) { h.notImplemented("installSystemExtension"); },
            {NePhase::installing, NePhase::failed}, fallback, false, NetworkExtensionVariant::install},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        c.script(host);
        make(daemon.url());
        run(controller->installNetworkExtension());
        EXPECT_EQ(steps(nePhases), c.phases);
        EXPECT_EQ(controller->neMessage(), c.message);
        EXPECT_EQ(controller->neMessage().isNull(), c.message.isNull());
        EXPECT_EQ(controller->neDone(), c.done);
        EXPECT_EQ(controller->neVariant(), c.variant);
        EXPECT_EQ(host.methods(), QStringList {"installSystemExtension"});
    }
}

TEST_F(SetupControllerTest, ReEnableOpensTheSettingsAndWaits)
{
    struct Case {
        const char *name;
        std::function<void(FakeSetupHost &)> script;
        NePhase last;
        QString message;
        bool done;
    };
    auto waits = [](const QVariant &v) {
        return [v](FakeSetupHost &h) { h.answer("awaitSystemExtensionEnabled", v); };
    };
    const QList<Case> cases {
        {"enabled", waits(statusMap("enabled")), NePhase::success, {}, true},
        {"timeout", waits(statusMap("timeout")), NePhase::failed,
            "Timed out waiting for you to turn the proxy connection on in Settings.", false},
        {"cancelled", waits(statusMap("cancelled")), NePhase::idle, {}, false},
        {"superseded", waits(statusMap("superseded")), NePhase::idle, {}, false},
        {"unknown", waits(statusMap("odd")), NePhase::failed, "Unexpected wait state: odd", false},
        {"wait error", [](FakeSetupHost &h) { h.fail("awaitSystemExtensionEnabled", "BUSY", QString()); },
            NePhase::failed, "Wait for enable failed.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        host.answer("systemExtensionState", "approvedDisabled");
        host.status(false, true, false);
        c.script(host);
        make(daemon.url());
        run(controller->refreshSetupStatus());
        ASSERT_EQ(controller->neVariant(), NetworkExtensionVariant::reEnable);
        nePhases.clear();
        run(controller->installNetworkExtension());
        EXPECT_EQ(steps(nePhases), (QList<NePhase> {NePhase::installing, NePhase::awaitingEnable, c.last}));
        EXPECT_EQ(controller->neMessage(), c.message);
        EXPECT_EQ(controller->neDone(), c.done);
        // Never installSystemExtension: the extension is approved already.
        EXPECT_EQ(host.actions(), (QStringList {"openSystemPreferences", "awaitSystemExtensionEnabled"}));
        EXPECT_EQ(host.argumentsOf("openSystemPreferences"),
            (QVariantMap {{"pane", "com.apple.LoginItems-Settings.extension"}}));
        EXPECT_EQ(host.argumentsOf("awaitSystemExtensionEnabled"), (QVariantMap {{"timeoutSeconds", 300}}));
    }
    // The settings cannot be opened: the step fails with the host's message.
    host.calls.clear();
    host.fail("openSystemPreferences", "OPEN_FAILED", "Could not construct URL for pane: x");
    make(daemon.url());
    run(controller->refreshSetupStatus());
    run(controller->installNetworkExtension());
    EXPECT_EQ(controller->nePhase(), NePhase::failed);
    EXPECT_EQ(controller->neMessage(), QStringLiteral("Could not construct URL for pane: x"));
    EXPECT_EQ(host.actions(), QStringList {"openSystemPreferences"});
}

TEST_F(SetupControllerTest, SettingsPanesFallBackOnceAndChangeNothing)
{
    struct Case {
        const char *name;
        std::function<Task<Done>(SetupController &)> open;
        QVariantMap first, fallback;
    };
    const QList<Case> cases {
        {"network extension", [](SetupController &c) { return c.openNetworkExtensionSettings(); },
            {{"pane", "com.apple.preference.security"}, {"anchor", "Privacy_NetworkExtension"}},
            {{"pane", "com.apple.preference.security"}}},
        {"login items", [](SetupController &c) { return c.openLoginItemsSettings(); },
            {{"pane", "com.apple.LoginItems-Settings.extension"}}, {{"pane", "com.apple.preference.general"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool firstFails : {false, true}) {
            host.calls.clear();
            host.scripts.clear();
            if (firstFails)
                host.fail("openSystemPreferences", "OPEN_FAILED", "no pane");
            make(daemon.url());
            run(c.open(*controller));
            ASSERT_EQ(host.calls.size(), firstFails ? 2 : 1);
            EXPECT_EQ(host.argumentsOf("openSystemPreferences", 0), c.first);
            if (firstFails) {
                EXPECT_EQ(host.argumentsOf("openSystemPreferences", 1), c.fallback);
            }
            EXPECT_EQ(notifications, 0);
        }
    }
}

TEST_F(SetupControllerTest, BackgroundServiceInstallPaths)
{
    struct Case {
        const char *name;
        bool daemonListens; // the socket waits find the daemon
        std::function<void(FakeSetupHost &)> script;
        QList<DPhase> phases;
        QString message;
        QStringList actions;
    };
    auto installs = [](const QVariant &v) { return [v](FakeSetupHost &h) { h.answer("installDaemon", v); }; };
    auto approval = [](const QVariant &v) {
        return [v](FakeSetupHost &h) {
            h.answer("installDaemon", statusMap("pendingApproval"));
            h.answer("awaitDaemonApproval", v);
        };
    };
    const QString missing = "Background service is missing from the app bundle. Reinstall the app.";
    const QStringList approvalCalls {"installDaemon", "awaitDaemonApproval"};
    const QList<Case> cases {
        {"enabled", true, installs(statusMap("enabled")),
            {DPhase::checking, DPhase::registering, DPhase::startingDaemon, DPhase::success}, {}, {"installDaemon"}},
        {"approved", true, approval(statusMap("enabled")),
            {DPhase::checking, DPhase::registering, DPhase::awaitingApproval, DPhase::startingDaemon, DPhase::success},
            {}, approvalCalls},
        {"approval timeout", true, approval(statusMap("timeout")),
            {DPhase::checking, DPhase::registering, DPhase::awaitingApproval, DPhase::failed},
            "Timed out waiting for approval. Toggle Tarnwick on in Settings then try again.", approvalCalls},
        {"approval cancelled", true, approval(statusMap("cancelled")),
            {DPhase::checking, DPhase::registering, DPhase::awaitingApproval, DPhase::idle}, {}, approvalCalls},
        {"approval superseded", true, approval("superseded"),
            {DPhase::checking, DPhase::registering, DPhase::awaitingApproval, DPhase::idle}, {}, approvalCalls},
        {"approval notFound", true, approval(statusMap("notFound")),
            {DPhase::checking, DPhase::registering, DPhase::awaitingApproval, DPhase::failed}, missing, approvalCalls},
        {"approval unknown", true, approval(statusMap("maybe")),
            {DPhase::checking, DPhase::registering, DPhase::awaitingApproval, DPhase::failed},
            "Unexpected approval state: maybe", approvalCalls},
        {"notFound", true, installs(statusMap("notFound")), {DPhase::checking, DPhase::registering, DPhase::failed},
            missing, {"installDaemon"}},
        // The host's own words that are not install states.
        {"notRegistered", true, installs(statusMap("notRegistered")),
            {DPhase::checking, DPhase::registering, DPhase::failed}, "Unexpected install state: notRegistered",
            {"installDaemon"}},
        {"channel error", true, [](FakeSetupHost &h) { h.fail("installDaemon", "BUSY", "Request active"); },
            {DPhase::checking, DPhase::registering, DPhase::failed}, "Request active", {"installDaemon"}},
        {"error without message", true, [](FakeSetupHost &h) { h.fail("installDaemon", "X", ""); },
            {DPhase::checking, DPhase::registering, DPhase::failed}, "Background service install failed.",
            {"installDaemon"}},
        {"approval error", true,
            [](FakeSetupHost &h) {
                h.answer("installDaemon", statusMap("pendingApproval"));
                h.fail("awaitDaemonApproval", "X", "");
            },
            {DPhase::checking, DPhase::registering, DPhase::awaitingApproval, DPhase::failed},
            "Background service install failed.", approvalCalls},
        // Silent after approval: one recovery, then the second silence fails.
        {"never answers", false,
            [](FakeSetupHost &h) {
                h.answer("installDaemon", statusMap("enabled"));
                h.answer("forceDaemonReregister", statusMap("enabled"));
            },
            {DPhase::checking, DPhase::registering, DPhase::startingDaemon, DPhase::recovering, DPhase::startingDaemon,
                DPhase::failed},
            "Background service was approved but is not responding. Check the system journal (journalctl -u "
            "com.brackwell.tarnwick.twk_daemon), then click again to retry.",
            {"installDaemon", "forceDaemonReregister"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        host.scripts.clear();
        c.script(host);
        // A listening daemon that ignores RESTART: the restart times out.
        FakeSetupDaemon listening;
        make(c.daemonListens ? listening.url() : test::nobodyListening());
        run(controller->installBackgroundService());
        EXPECT_EQ(steps(daemonPhases), c.phases);
        EXPECT_EQ(controller->daemonMessage(), c.message);
        EXPECT_EQ(controller->daemonDone(), c.phases.last() == DPhase::success);
        EXPECT_EQ(host.actions(), c.actions);
        if (c.daemonListens) {
            EXPECT_EQ(listening.actions(), QStringList {"RESTART"});
        }
    }
}

TEST_F(SetupControllerTest, RecoveryPaths)
{
    struct Case {
        const char *name;
        std::function<void(FakeSetupHost &)> script;
        QList<DPhase> phases;
        QString message;
    };
    auto reregisters = [](const QVariant &v) {
        return [v](FakeSetupHost &h) { h.answer("forceDaemonReregister", v); };
    };
    auto reapproval = [](const QVariant &v) {
        return [v](FakeSetupHost &h) {
            h.answer("forceDaemonReregister", statusMap("pendingApproval"));
            h.answer("awaitDaemonApproval", v);
        };
    };
    const QList<DPhase> viaApproval {DPhase::recovering, DPhase::awaitingApproval};
    const QList<Case> cases {
        {"re-approval timeout", reapproval(statusMap("timeout")), viaApproval + QList<DPhase> {DPhase::failed},
            "Timed out waiting for re-approval after recovery. Toggle Tarnwick on in Settings then try again."},
        {"re-approval cancelled", reapproval(statusMap("cancelled")), viaApproval + QList<DPhase> {DPhase::idle}, {}},
        {"re-approval notFound", reapproval(statusMap("notFound")), viaApproval + QList<DPhase> {DPhase::failed},
            "Recovery approval failed: notFound"},
        {"failed with message", reregisters(statusMap("failed", "unit file is read-only")),
            {DPhase::recovering, DPhase::failed}, "unit file is read-only"},
        {"failed without message", reregisters(statusMap("failed")), {DPhase::recovering, DPhase::failed},
            "Recovery failed (status: failed)."},
        {"channel error", [](FakeSetupHost &h) { h.fail("forceDaemonReregister", "X", ""); },
            {DPhase::recovering, DPhase::failed}, "Recovery failed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.scripts.clear();
        c.script(host);
        make(test::nobodyListening());
        run(controller->recoverBackgroundService());
        EXPECT_EQ(steps(daemonPhases), c.phases);
        EXPECT_EQ(controller->daemonMessage(), c.message);
    }
    // Re-approved, the daemon answers: done without a second recovery.
    host.scripts.clear();
    reapproval(statusMap("enabled"))(host);
    host.calls.clear();
    make(daemon.url());
    run(controller->recoverBackgroundService());
    EXPECT_EQ(steps(daemonPhases),
        (QList<DPhase> {DPhase::recovering, DPhase::awaitingApproval, DPhase::startingDaemon, DPhase::success}));
    EXPECT_TRUE(controller->daemonDone());
}

TEST_F(SetupControllerTest, ARunningDaemonIsRestartedInsteadOfInstalled)
{
    daemon.onCommand = [](const QJsonObject &f) -> QList<QJsonObject> {
        if (f.value("action") != QLatin1String("RESTART"))
            return {};
        // An agent event and a refusal first: only the success ends the wait.
        return {QJsonObject {{"Action", "EVENT"}, {"Message", "{}"}}, frame("RESTART", false), frame("RESTART", true)};
    };
    run(controller->installBackgroundService());
    EXPECT_EQ(steps(daemonPhases), (QList<DPhase> {DPhase::checking, DPhase::success}));
    EXPECT_TRUE(controller->daemonDone());
    EXPECT_TRUE(host.actions().isEmpty());
    ASSERT_EQ(daemon.frames.size(), 1);
    EXPECT_EQ(daemon.frames[0], (QJsonObject {{"action", "RESTART"}, {"payload", QJsonObject {}}}));
    // The restart, then one reconnection that finds it back.
    EXPECT_EQ(daemon.accepted, 2);
}

TEST_F(SetupControllerTest, RestartAnswers)
{
    struct Case {
        const char *name;
        std::function<QList<QJsonObject>(FakeSetupDaemon &, const QJsonObject &)> reply;
        bool restarted;
    };
    const QList<Case> cases {
        {"comes back", [](FakeSetupDaemon &, const QJsonObject &) { return QList {frame("RESTART", true)}; }, true},
        // Exits and never returns within the tries.
        {"does not come back",
            [](FakeSetupDaemon &d, const QJsonObject &) {
                d.goAway();
                return QList {frame("RESTART", true)};
            },
            false},
        {"refuses", [](FakeSetupDaemon &, const QJsonObject &) { return QList {frame("RESTART", false)}; }, false},
        {"silent", [](FakeSetupDaemon &, const QJsonObject &) { return QList<QJsonObject> {}; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSetupDaemon d;
        d.onCommand = [&](const QJsonObject &f) { return c.reply(d, f); };
        make(d.url());
        const auto restarted = outcome(controller->restartRunningDaemon());
        ASSERT_TRUE(restarted && restarted->ok());
        EXPECT_EQ(restarted->value(), c.restarted);
        EXPECT_EQ(notifications, 0);
    }
    make(test::nobodyListening());
    const auto none = outcome(controller->restartRunningDaemon());
    ASSERT_TRUE(none && none->ok());
    EXPECT_FALSE(none->value());
}

TEST_F(SetupControllerTest, CertificateFromTheDaemonToTheHost)
{
    struct Case {
        const char *name;
        QList<QJsonObject> replies; // to GET_CERT
        std::function<void(FakeSetupHost &)> script;
        bool installCalled;
        bool done;
        QString message; // what the step shows: the host's own words, none for the daemon's refusals
    };
    auto none = [](FakeSetupHost &) {};
    const QList<Case> cases {
        {"installed", {QJsonObject {{"Action", "EVENT"}, {"Message", "{}"}}, frame("GET_CERT", true, kPem)}, none, true,
            true, {}},
        {"refused", {frame("GET_CERT", false, "Certificate not available")}, none, false, false, {}},
        {"success without PEM", {frame("GET_CERT", true)}, none, false, false, {}},
        {"no reply", {}, none, false, false, {}},
        {"password prompt cancelled", {frame("GET_CERT", true, kPem)},
            [](FakeSetupHost &h) { h.fail("installCertificate", "CERT_AUTH_CANCELLED", "User cancelled"); }, true,
            false, "User cancelled"},
        {"no certutil", {frame("GET_CERT", true, kPem)},
            [](FakeSetupHost &h) { h.fail("installCertificate", "CERTUTIL_MISSING", "Install the NSS tools"); }, true,
            false, "Install the NSS tools"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        host.scripts.clear();
        c.script(host);
        FakeSetupDaemon d;
        d.onCommand = [&](const QJsonObject &) { return c.replies; };
        make(d.url());
        QList<bool> busy;
        QObject::connect(controller.get(), &SetupController::changed, [&] { busy << controller->caBusy(); });
        run(controller->installCertificateAuthority());
        EXPECT_EQ(busy, (QList<bool> {true, false}));
        EXPECT_EQ(controller->caDone(), c.done);
        EXPECT_EQ(controller->caMessage(), c.message);
        EXPECT_EQ(d.actions(), QStringList {"GET_CERT"});
        EXPECT_EQ(host.methods(), c.installCalled ? QStringList {"installCertificate"} : QStringList {});
        if (c.installCalled) {
            EXPECT_EQ(host.argumentsOf("installCertificate"), (QVariantMap {{"pem", kPem}}));
        }
    }
    // No daemon at all.
    make(test::nobodyListening());
    run(controller->installCertificateAuthority());
    EXPECT_FALSE(controller->caBusy());
    EXPECT_FALSE(controller->caDone());
}

TEST_F(SetupControllerTest, ProxyStartsOnlyOnTheBoolTrue)
{
    struct Case {
        const char *name;
        std::function<void(FakeSetupHost &)> script;
        bool done;
    };
    const QList<Case> cases {
        {"true", [](FakeSetupHost &h) { h.answer("startProxy", true); }, true},
        {"false", [](FakeSetupHost &h) { h.answer("startProxy", false); }, false},
        {"text true", [](FakeSetupHost &h) { h.answer("startProxy", "true"); }, false},
        {"error", [](FakeSetupHost &h) { h.fail("startProxy", "X", "no"); }, false},
        {"no handler", [](FakeSetupHost &h) { h.notImplemented("startProxy"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.script(host);
        make(daemon.url());
        QList<bool> busy;
        QObject::connect(controller.get(), &SetupController::changed, [&] { busy << controller->proxyBusy(); });
        host.calls.clear();
        run(controller->startProxyStep());
        EXPECT_EQ(busy, (QList<bool> {true, false}));
        EXPECT_EQ(controller->proxyDone(), c.done);
        // No agent serves the desktop proxy outside a session: a switch that
        // worked is undone at once.
        if (c.done)
            EXPECT_TRUE(waitUntil([&] { return host.actions() == QStringList({"startProxy", "stopProxy"}); }));
        else
            EXPECT_EQ(host.actions(), QStringList {"startProxy"});
    }
}

// After the start the step says which programs a session filters, as the host
// decided it then; with none it says why, and the step stays undone.
TEST_F(SetupControllerTest, TheProxyStepSaysWhichProgramsASessionFilters)
{
    struct Case {
        const char *name;
        QString word;
        bool started;
        QString text;
        bool nothing;
    };
    const QList<Case> cases {
        {"redirector", "redirector", true,
            "Sessions filter every program you run: their web connections go through Tarnwick.", false},
        {"desktop proxy", "desktop-proxy", true,
            "Sessions filter the programs that follow GNOME's proxy settings. Programs with a proxy setting of their "
            "own (Firefox set to \"No proxy\", Chromium started with --no-proxy-server) and programs that open "
            "their own connections are not filtered.",
            false},
        {"none", "none", false, "The reason. A session would filter nothing, so none can start.", true},
        {"a host that does not say", QString(), true, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.answer("startProxy", c.started);
        host.status(true, true, true, c.word, c.word == "none" ? QStringLiteral("The reason.") : QString());
        make(daemon.url());
        host.calls.clear();
        run(controller->startProxyStep());
        EXPECT_EQ(controller->proxyDone(), c.started);
        EXPECT_EQ(controller->captureText(), c.text);
        EXPECT_EQ(controller->capturesNothing(), c.nothing);
        // The status is read after the start: the start is what decided.
        ASSERT_GE(host.methods().size(), 2);
        EXPECT_EQ(host.methods().mid(0, 2), QStringList({"startProxy", "checkSetupStatus"}));
    }
    // The refresh of the set-up status carries it too, and refreshCapture reads it anew.
    host.status(false, false, false, "none");
    make(daemon.url());
    run(controller->refreshSetupStatus());
    EXPECT_TRUE(controller->capturesNothing());
    EXPECT_TRUE(controller->captureText().startsWith("Tarnwick cannot filter a session on this computer"));
    host.status(false, false, false, "redirector");
    const int before = notifications;
    run(controller->readCapture());
    EXPECT_EQ(controller->captureMechanism(), twk::common::CaptureMechanism::Redirector);
    EXPECT_EQ(notifications, before + 1);
}

// The certificate step says what this computer will ask, as the host counts
// it; a host that does not say gets no sentence rather than a wrong one.
TEST_F(SetupControllerTest, TheCertificateStepSaysWhatThisComputerWillAsk)
{
    struct Case {
        const char *name;
        std::function<void()> script;
        const char *text;
    };
    const std::vector<Case> cases = {
        {"as root", [&] { host.answer("certificatePasswordPrompts", 0); },
            "No password will be asked: Tarnwick already has the rights to install it here."},
        {"through pkexec", [&] { host.answer("certificatePasswordPrompts", 2); },
            "You'll be asked for your administrator password twice: once to install the certificate and once to "
            "trust it."},
        {"once", [&] { host.answer("certificatePasswordPrompts", 1); },
            "You'll be asked for your administrator password once."},
        {"a host without the method", [&] { host.notImplemented("certificatePasswordPrompts"); }, ""},
        {"not a number", [&] { host.answer("certificatePasswordPrompts", "two"); }, ""},
        {"a negative count", [&] { host.answer("certificatePasswordPrompts", -1); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(daemon.url());
        c.script();
        EXPECT_EQ(controller->certificatePromptText(), QString()) << "nothing said before the host answers";
        controller->refreshCertificatePrompts();
        ASSERT_TRUE(waitUntil([&] { return notifications > 0; }));
        EXPECT_EQ(controller->certificatePromptText(), QString::fromUtf8(c.text));
    }
}

TEST_F(SetupControllerTest, DisposalDuringTheApprovalWaitChangesNothing)
{
    host.answer("installDaemon", statusMap("pendingApproval"));
    host.hold("awaitDaemonApproval");
    make(test::nobodyListening());
    Task<Done> running = controller->installBackgroundService();
    ASSERT_TRUE(waitUntil([&] { return host.held.contains("awaitDaemonApproval"); }));
    ASSERT_EQ(controller->daemonPhase(), DPhase::awaitingApproval);
    const int before = notifications;

    controller->disposeSetupController();
    EXPECT_TRUE(controller->disposed());
    ASSERT_TRUE(waitUntil([&] { return host.methods().contains("cancelAwaitSystemExtensionEnabled"); }));
    EXPECT_EQ(host.methods().mid(host.methods().size() - 2),
        (QStringList {"cancelAwaitDaemonApproval", "cancelAwaitSystemExtensionEnabled"}));
    // The host's wait ends as a cancel makes it end.
    host.held.value("awaitDaemonApproval").success(statusMap("cancelled"));
    ASSERT_TRUE(outcome(std::move(running)));
    EXPECT_EQ(controller->daemonPhase(), DPhase::awaitingApproval);
    EXPECT_EQ(notifications, before);

    // Every later change is silent as well.
    controller->setNetworkExtensionPhase(NePhase::installing);
    run(controller->startProxyStep());
    EXPECT_EQ(notifications, before);
}

TEST_F(SetupControllerTest, DisposalStopsTheSocketWait)
{
    host.answer("installDaemon", statusMap("enabled"));
    SetupTimings slow = fastTimings();
    slow.socketAttempts = 100000; // only the disposal ends this wait
    make(test::nobodyListening());
    controller->setTimings(slow);
    Task<Done> running = controller->installBackgroundService();
    ASSERT_TRUE(waitUntil([&] { return controller->daemonPhase() == DPhase::startingDaemon; }));
    const int before = notifications;
    controller->disposeSetupController();
    ASSERT_TRUE(outcome(std::move(running)));
    EXPECT_EQ(controller->daemonPhase(), DPhase::startingDaemon);
    EXPECT_FALSE(controller->daemonDone());
    EXPECT_EQ(notifications, before);
    EXPECT_FALSE(host.methods().contains("forceDaemonReregister"));
}

TEST_F(SetupControllerTest, SocketWaitAnswersOnceTheDaemonListens)
{
    const auto found = outcome(controller->waitForDaemonSocket());
    ASSERT_TRUE(found && found->ok());
    EXPECT_TRUE(found->value());
    EXPECT_EQ(daemon.accepted, 1);
    make(test::nobodyListening());
    const auto missing = outcome(controller->waitForDaemonSocket());
    ASSERT_TRUE(missing && missing->ok());
    EXPECT_FALSE(missing->value());
}

} // namespace
} // namespace twk::setup
