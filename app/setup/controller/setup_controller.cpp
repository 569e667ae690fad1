#include "setup_controller.h"

#include "capture_reach.h"
#include "channels/extensions_channel.h"
#include "daemon/daemon_frames.h"
#include "daemon/daemon_request.h"
#include "live_setup_status.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcSetupController, "twk.setup.controller")

namespace twk::setup {

namespace {

using channels::ChannelResult;

Task<Done> done()
{
    return Task<Done>::ready(Done {});
}

Task<bool> answer(bool value)
{
    return Task<bool>::ready(value);
}

QVariantMap waitArguments()
{
    return {{QStringLiteral("timeoutSeconds"), SetupController::kWaitTimeoutSeconds}};
}

// A status reply is a map with "status", or the word itself.
QString statusWord(const QVariant &reply)
{
    if (reply.typeId() == QMetaType::QVariantMap)
        return reply.toMap().value(QStringLiteral("status")).toString();
    return reply.toString();
}

// The map's "message" when the reply is a map that has one; else null.
QString replyMessage(const QVariant &reply)
{
    if (reply.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant message = reply.toMap().value(QStringLiteral("message"));
    return message.typeId() == QMetaType::QString ? message.toString() : QString();
}

QString describe(const ChannelResult &reply)
{
    if (reply.isNotImplemented())
        return QStringLiteral("no handler on the host");
    return reply.error().code + QStringLiteral(": ") + reply.error().message;
}

void logFailure(const char *operation, const QString &error)
{
    qCDebug(lcSetupController).noquote() << QLatin1String(operation) + QStringLiteral(" failed: ") + error;
}

// A host without the handler gets the fallback text, as an error without a
// message does: the step must not stay busy for a reply that never becomes one.
QString failureText(const ChannelResult &reply, const QString &fallback)
{
    if (reply.isError() && !reply.error().message.isEmpty())
        return reply.error().message;
    return fallback;
}

const QString kSettingsMethod = QStringLiteral("openSystemPreferences");
const QString kLoginItemsPane = QStringLiteral("com.apple.LoginItems-Settings.extension");

QVariantMap pane(const QString &name, const QString &anchor = QString())
{
    QVariantMap map {{QStringLiteral("pane"), name}};
    if (!anchor.isEmpty())
        map.insert(QStringLiteral("anchor"), anchor);
    return map;
}

} // namespace

SetupController::SetupController(QObject *parent)
    : QObject(parent)
{ }

QString SetupController::captureText() const
{
    return captureReachText(capture_, captureReason_);
}

QString SetupController::passwordPromptText(std::optional<int> prompts)
{
    if (!prompts || *prompts < 0)
        return {};
    switch (*prompts) {
    case 0:
        return tr("No password will be asked: Tarnwick already has the rights to install it here.");
    case 1:
        return tr("You'll be asked for your administrator password once.");
    case 2:
        return tr("You'll be asked for your administrator password twice: once to install the certificate and "
                  "once to trust it.");
    default:
        return tr("You'll be asked for your administrator password %1 times.").arg(*prompts);
    }
}

void SetupController::refreshCertificatePrompts()
{
    invoke(QStringLiteral("certificatePasswordPrompts")).then(this, [this](Result<ChannelResult> r) {
        if (disposed_)
            return;
        // A host that does not say leaves the sentence out rather than guess.
        std::optional<int> prompts;
        if (r.ok() && r.value().isValue()) {
            const QVariant v = r.value().value();
            if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                prompts = v.toInt();
        }
        certificatePrompts_ = prompts;
        notifySetupListeners();
    });
}

void SetupController::setHost(channels::ChannelMessenger *messenger, QUrl daemonUrl)
{
    messenger_ = messenger;
    daemonUrl_ = std::move(daemonUrl);
    hostSet_ = true;
}

void SetupController::run(Operation operation)
{
    switch (operation) {
    case Operation::InstallNetworkExtension:
        installNetworkExtension();
        return;
    case Operation::OpenNetworkExtensionSettings:
        openNetworkExtensionSettings();
        return;
    case Operation::OpenLoginItemsSettings:
        openLoginItemsSettings();
        return;
    case Operation::InstallBackgroundService:
        installBackgroundService();
        return;
    case Operation::InstallCertificateAuthority:
        installCertificateAuthority();
        return;
    case Operation::StartProxyStep:
        startProxyStep();
        return;
    }
}

void SetupController::setNetworkExtensionPhase(NetworkExtensionInstallPhase phase, const QString &message)
{
    nePhase_ = phase;
    neMessage_ = message;
    notifySetupListeners();
}

void SetupController::setDaemonPhase(DaemonInstallPhase phase, const QString &message)
{
    daemonPhase_ = phase;
    daemonMessage_ = message;
    notifySetupListeners();
}

void SetupController::notifySetupListeners()
{
    if (!disposed_)
        emit changed();
}

Task<ChannelResult> SetupController::invoke(const QString &method, const QVariantMap &arguments)
{
    Promise<ChannelResult> reply;
    const channels::ExtensionsChannel channel(messenger_.data());
    auto deliver = [reply](const ChannelResult &r) { reply.resolve(r); };
    if (arguments.isEmpty())
        channel.invoke(method, this, deliver);
    else
        channel.invoke(method, arguments, this, deliver);
    return reply.task();
}

Task<Done> SetupController::pause(std::chrono::milliseconds delay)
{
    Promise<Done> elapsed;
    QTimer::singleShot(delay, this, [elapsed] { elapsed.resolve(Done {}); });
    return elapsed.task();
}

void SetupController::failNetworkExtension(const ChannelResult &reply, const QString &fallback, const char *operation)
{
    logFailure(operation, describe(reply));
    setNetworkExtensionPhase(NetworkExtensionInstallPhase::failed, failureText(reply, fallback));
}

void SetupController::failDaemon(const ChannelResult &reply, const QString &fallback, const char *operation)
{
    logFailure(operation, describe(reply));
    setDaemonPhase(DaemonInstallPhase::failed, failureText(reply, fallback));
}

// One read of the live status (`read` is its whole read or the host's part
// alone), on an object of its own that goes once it has answered.
template<class T> Task<T> SetupController::readOnce(void (LiveSetupStatus::*read)(std::function<void(T)>))
{
    Promise<T> answer;
    auto *live = new LiveSetupStatus(messenger_.data(), daemonUrl_, LiveSetupStatus::kProbeTimeoutMs, this);
    (live->*read)([answer, live](T value) {
        answer.resolve(value);
        live->deleteLater();
    });
    return answer.task();
}

Task<Done> SetupController::refreshSetupStatus()
{
    return readOnce(&LiveSetupStatus::readLiveSetupStatus)
        .andThen(this,
            [this](SetupStatus status) -> Task<ChannelResult> {
                if (disposed_)
                    return Task<ChannelResult>::failed(Error::program(QStringLiteral("disposed")));
                neDone_ = status.ne();
                caDone_ = status.ca();
                daemonDone_ = status.daemon();
                capture_ = status.capture();
                captureReason_ = status.captureReason();
                if (daemonDone_)
                    daemonPhase_ = DaemonInstallPhase::success;
                return invoke(QStringLiteral("systemExtensionState"));
            })
        .andThen(this,
            [this](ChannelResult state) {
                if (disposed_)
                    return;
                // A failed call reads as never approved.
                const bool approvedDisabled = state.isValue() && state.value().typeId() == QMetaType::QString &&
                    state.value().toString() == QLatin1String("approvedDisabled");
                neVariant_ = approvedDisabled ? NetworkExtensionVariant::reEnable : NetworkExtensionVariant::install;
                notifySetupListeners();
            })
        .then(this, [](Result<Done>) {});
}

Task<Done> SetupController::installNetworkExtension()
{
    setNetworkExtensionPhase(NetworkExtensionInstallPhase::installing);
    if (neVariant_ == NetworkExtensionVariant::reEnable) {
        return invoke(kSettingsMethod, pane(kLoginItemsPane)).andThen(this, [this](ChannelResult opened) {
            if (disposed_)
                return done();
            if (!opened.isValue()) {
                failNetworkExtension(opened, tr("Proxy connection activation failed."), "installNetworkExtension");
                return done();
            }
            return awaitNetworkExtensionEnabled();
        });
    }
    return invoke(QStringLiteral("installSystemExtension")).andThen(this, [this](ChannelResult reply) {
        using P = NetworkExtensionInstallPhase;
        if (disposed_)
            return;
        if (!reply.isValue())
            return failNetworkExtension(reply, tr("Proxy connection activation failed."), "installNetworkExtension");
        const QString word = statusWord(reply.value());
        if (word == QLatin1String("enabled")) {
            neDone_ = true;
            setNetworkExtensionPhase(P::success);
        } else if (word == QLatin1String("pendingEnable")) {
            // The page slides to the re-enable card; the user presses its button.
            neVariant_ = NetworkExtensionVariant::reEnable;
            setNetworkExtensionPhase(P::idle);
        } else if (word == QLatin1String("willCompleteAfterReboot")) {
            setNetworkExtensionPhase(P::failed,
                tr("Proxy connection activation queued. Restart your computer to finish, then return to this step."));
        } else if (word == QLatin1String("failed")) {
            const QString message = replyMessage(reply.value());
            setNetworkExtensionPhase(P::failed, message.isNull() ? tr("Proxy connection activation failed.") : message);
        } else {
            setNetworkExtensionPhase(P::failed, tr("Unexpected activation state: ") + word);
        }
    });
}

Task<Done> SetupController::awaitNetworkExtensionEnabled()
{
    setNetworkExtensionPhase(NetworkExtensionInstallPhase::awaitingEnable);
    return invoke(QStringLiteral("awaitSystemExtensionEnabled"), waitArguments())
        .andThen(this, [this](ChannelResult reply) {
            using P = NetworkExtensionInstallPhase;
            if (disposed_)
                return;
            if (!reply.isValue())
                return failNetworkExtension(reply, tr("Wait for enable failed."), "awaitNetworkExtensionEnabled");
            const QString word = statusWord(reply.value());
            if (word == QLatin1String("enabled")) {
                neDone_ = true;
                setNetworkExtensionPhase(P::success);
            } else if (word == QLatin1String("timeout")) {
                setNetworkExtensionPhase(
                    P::failed, tr("Timed out waiting for you to turn the proxy connection on in Settings."));
            } else if (word == QLatin1String("cancelled") || word == QLatin1String("superseded")) {
                setNetworkExtensionPhase(P::idle);
            } else {
                setNetworkExtensionPhase(P::failed, tr("Unexpected wait state: ") + word);
            }
        });
}

Task<Done> SetupController::openSettings(const QVariantMap &first, const QVariantMap &fallback)
{
    return invoke(kSettingsMethod, first).andThen(this, [this, fallback](ChannelResult opened) -> Task<Done> {
        if (opened.isValue() || disposed_)
            return done();
        return invoke(kSettingsMethod, fallback).andThen(this, [](ChannelResult second) {
            if (!second.isValue())
                logFailure("openSystemPreferences", describe(second));
        });
    });
}

Task<Done> SetupController::openNetworkExtensionSettings()
{
    return openSettings(
        pane(QStringLiteral("com.apple.preference.security"), QStringLiteral("Privacy_NetworkExtension")),
        pane(QStringLiteral("com.apple.preference.security")));
}

Task<Done> SetupController::openLoginItemsSettings()
{
    return openSettings(pane(kLoginItemsPane), pane(QStringLiteral("com.apple.preference.general")));
}

Task<Done> SetupController::installBackgroundService()
{
    setDaemonPhase(DaemonInstallPhase::checking);
    return restartRunningDaemon().andThen(this, [this](bool restarted) -> Task<Done> {
        if (disposed_)
            return done();
        if (restarted) {
            daemonDone_ = true;
            setDaemonPhase(DaemonInstallPhase::success);
            return done();
        }
        setDaemonPhase(DaemonInstallPhase::registering);
        return invoke(QStringLiteral("installDaemon")).andThen(this, [this](ChannelResult reply) -> Task<Done> {
            if (disposed_)
                return done();
            if (!reply.isValue()) {
                failDaemon(reply, tr("Background service install failed."), "installBackgroundService");
                return done();
            }
            const QString word = statusWord(reply.value());
            if (word == QLatin1String("enabled"))
                return confirmDaemonStarted(true);
            if (word == QLatin1String("pendingApproval"))
                return awaitDaemonApproval(false);
            if (word == QLatin1String("notFound"))
                setDaemonPhase(DaemonInstallPhase::failed,
                    tr("Background service is missing from the app bundle. Reinstall the app."));
            else
                setDaemonPhase(DaemonInstallPhase::failed, tr("Unexpected install state: ") + word);
            return done();
        });
    });
}

// The approval wait of the install (recovery false) and of the recovery, which
// differ in their texts and in whether another recovery may follow.
Task<Done> SetupController::awaitDaemonApproval(bool recovery)
{
    setDaemonPhase(DaemonInstallPhase::awaitingApproval);
    return invoke(QStringLiteral("awaitDaemonApproval"), waitArguments())
        .andThen(this, [this, recovery](ChannelResult reply) -> Task<Done> {
            using P = DaemonInstallPhase;
            if (disposed_)
                return done();
            if (!reply.isValue()) {
                if (recovery)
                    failDaemon(reply, tr("Recovery failed."), "recoverBackgroundService");
                else
                    failDaemon(reply, tr("Background service install failed."), "installBackgroundService");
                return done();
            }
            const QString word = statusWord(reply.value());
            if (word == QLatin1String("enabled"))
                return confirmDaemonStarted(!recovery);
            if (word == QLatin1String("cancelled") || word == QLatin1String("superseded"))
                setDaemonPhase(P::idle);
            else if (word == QLatin1String("timeout"))
                setDaemonPhase(P::failed,
                    recovery ? tr("Timed out waiting for re-approval after recovery. Toggle Tarnwick on in Settings "
                                  "then try again.")
                             : tr("Timed out waiting for approval. Toggle Tarnwick on in Settings then try again."));
            else if (recovery)
                setDaemonPhase(P::failed, tr("Recovery approval failed: ") + word);
            else if (word == QLatin1String("notFound"))
                setDaemonPhase(P::failed, tr("Background service is missing from the app bundle. Reinstall the app."));
            else
                setDaemonPhase(P::failed, tr("Unexpected approval state: ") + word);
            return done();
        });
}

Task<Done> SetupController::confirmDaemonStarted(bool allowRecovery)
{
    setDaemonPhase(DaemonInstallPhase::startingDaemon);
    return waitForDaemonSocket().andThen(this, [this, allowRecovery](bool answered) -> Task<Done> {
        if (disposed_)
            return done();
        if (answered) {
            daemonDone_ = true;
            setDaemonPhase(DaemonInstallPhase::success);
            return done();
        }
        if (allowRecovery)
            return recoverBackgroundService();
        setDaemonPhase(DaemonInstallPhase::failed,
            tr("Background service was approved but is not responding. Check the system journal (journalctl -u "
               "com.brackwell.tarnwick.twk_daemon), then click again to retry."));
        return done();
    });
}

Task<Done> SetupController::recoverBackgroundService()
{
    setDaemonPhase(DaemonInstallPhase::recovering);
    return invoke(QStringLiteral("forceDaemonReregister")).andThen(this, [this](ChannelResult reply) -> Task<Done> {
        if (disposed_)
            return done();
        if (!reply.isValue()) {
            failDaemon(reply, tr("Recovery failed."), "recoverBackgroundService");
            return done();
        }
        const QString word = statusWord(reply.value());
        if (word == QLatin1String("enabled"))
            return confirmDaemonStarted(false);
        if (word == QLatin1String("pendingApproval"))
            return awaitDaemonApproval(true);
        const QString message = replyMessage(reply.value());
        setDaemonPhase(DaemonInstallPhase::failed,
            message.isNull() ? tr("Recovery failed (status: ") + word + QStringLiteral(").") : message);
        return done();
    });
}

Task<bool> SetupController::answers()
{
    // The daemon's socket, opened and closed again; no bound per attempt.
    return daemonlink::probeDaemon(this, daemonUrl_, {});
}

Task<bool> SetupController::restartRunningDaemon()
{
    // Only the daemon's own "RESTART" success ends the wait; everything else
    // (no daemon, a refusal, the time-out) means there is nothing to restart.
    auto restarted = [](const QJsonObject &frame) {
        return frame.value(daemonlink::word(common::kReplyActionKey)).toString() ==
            daemonlink::word(common::kRestartAction) &&
            frame.value(daemonlink::word(common::kReplySuccessKey)) == QJsonValue(true);
    };
    return daemonlink::daemonRequest(
        this, daemonUrl_, daemonlink::command(common::kRestartAction), restarted, timings_.restartReplyTimeout)
        .then(this, [this](Result<QJsonObject> reply) -> Task<bool> {
            if (!reply.ok())
                return answer(false);
            // The daemon exits; the service manager starts it again.
            return connectWithRetries(0, timings_.restartAttempts, false);
        });
}

Task<bool> SetupController::waitForDaemonSocket()
{
    return connectWithRetries(0, timings_.socketAttempts, true);
}

// Up to `attempts` tries, each after the retry interval; with `untilDisposed`
// a disposal ends them too (the restart's tries do not look at it).
Task<bool> SetupController::connectWithRetries(int attempt, int attempts, bool untilDisposed)
{
    const auto stopped = [this, untilDisposed] { return untilDisposed && disposed_; };
    if (stopped() || attempt >= attempts)
        return answer(false);
    return pause(timings_.retryInterval)
        .then(this,
            [this, stopped](Result<Done>) -> Task<bool> {
                if (stopped())
                    return Task<bool>::failed(Error::program(QStringLiteral("disposed")));
                return answers();
            })
        .then(this, [this, attempt, attempts, untilDisposed](Result<bool> ok) -> Task<bool> {
            if (!ok.ok())
                return answer(false);
            if (ok.value())
                return answer(true);
            return connectWithRetries(attempt + 1, attempts, untilDisposed);
        });
}

Task<Done> SetupController::installCertificateAuthority()
{
    caBusy_ = true;
    caMessage_ = QString();
    notifySetupListeners();
    auto isReply = [](const QJsonObject &frame) {
        return frame.value(daemonlink::word(common::kReplyActionKey)).toString() ==
            daemonlink::word(common::kGetCertAction);
    };
    return daemonlink::daemonRequest(
        this, daemonUrl_, daemonlink::command(common::kGetCertAction), isReply, timings_.certificateReplyTimeout)
        .andThen(this,
            [](const QJsonObject &frame) -> Result<QString> {
                const QJsonValue message = frame.value(daemonlink::word(common::kReplyMessageKey));
                const bool success = frame.value(daemonlink::word(common::kReplySuccessKey)) == QJsonValue(true);
                if (success && message.isString())
                    return message.toString();
                if (success)
                    return Error::program(QStringLiteral("GET_CERT succeeded without a certificate"));
                return Error::program(QStringLiteral("CERT_NOT_FOUND: ") +
                    (message.isString() ? message.toString() : QStringLiteral("Certificate not available")));
            })
        .andThen(this,
            [this](const QString &pem) -> Task<ChannelResult> {
                if (disposed_)
                    return Task<ChannelResult>::failed(Error::program(QStringLiteral("disposed")));
                return invoke(QStringLiteral("installCertificate"), {{QStringLiteral("pem"), pem}});
            })
        .then(this, [this](Result<ChannelResult> installed) {
            if (disposed_)
                return;
            const bool ok = installed.ok() && installed.value().isValue();
            if (!ok)
                logFailure("installCertificateAuthority",
                    installed.ok() ? describe(installed.value()) : installed.error().textForm());
            // The button becomes usable again and the user retries; the host's
            // own words (no certutil, say) tell what to fix first.
            if (installed.ok() && installed.value().isError() && !installed.value().error().message.isEmpty())
                caMessage_ = installed.value().error().message;
            caBusy_ = false;
            caDone_ = caDone_ || ok;
            notifySetupListeners();
        });
}

Task<Done> SetupController::startProxyStep()
{
    proxyBusy_ = true;
    notifySetupListeners();
    return invoke(QStringLiteral("startProxy")).andThen(this, [this](ChannelResult reply) -> Task<Done> {
        if (disposed_)
            return done();
        if (!reply.isValue())
            logFailure("startProxyStep", describe(reply));
        const bool started = reply.isValue() && reply.value().typeId() == QMetaType::Bool && reply.value().toBool();
        // What the start went by, for the step's text: the host decides afresh each time.
        return copyCapture().andThen(this, [this, started](Done) { finishProxyStep(started); });
    });
}

void SetupController::finishProxyStep(bool started)
{
    if (disposed_)
        return;
    proxyBusy_ = false;
    proxyDone_ = proxyDone_ || started;
    // The start works; give the web back at once. No agent serves until a
    // session starts (which starts the proxy again), and the desktop proxy is
    // the user's own setting.
    if (started) {
        invoke(QStringLiteral("stopProxy")).then(this, [this](Result<ChannelResult> stopped) {
            if (!stopped.ok() || !stopped.value().isValue())
                logFailure("startProxyStep", QStringLiteral("stopProxy did not answer"));
        });
    }
    notifySetupListeners();
}

Task<Done> SetupController::copyCapture()
{
    return readOnce(&LiveSetupStatus::fetchSetupStatus).andThen(this, [this](const HostSetupFlags &flags) {
        if (disposed_)
            return;
        capture_ = flags.captureMechanism;
        captureReason_ = flags.captureMechanismReason;
    });
}

Task<Done> SetupController::readCapture()
{
    return copyCapture().andThen(this, [this](Done) { notifySetupListeners(); });
}

void SetupController::disposeSetupController()
{
    if (disposed_)
        return;
    disposed_ = true;
    // The host answers the waiting step "cancelled", which it then ignores;
    // these replies go to nobody. Listeners stay connected but hear nothing.
    const channels::ExtensionsChannel channel(messenger_.data());
    channel.invoke(QStringLiteral("cancelAwaitDaemonApproval"), messenger_.data(), [](const ChannelResult &) {});
    channel.invoke(
        QStringLiteral("cancelAwaitSystemExtensionEnabled"), messenger_.data(), [](const ChannelResult &) {});
    disconnect(this, &SetupController::changed, nullptr, nullptr);
}

} // namespace twk::setup
