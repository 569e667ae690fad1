#include "platform/setup/setup_operations.h"

#include "platform/certs/nss_database.h"
#include "platform/daemon/service_manager.h"
#include "platform/setup/desktop_proxy.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace twk::host::setup {

namespace {

QVariantMap statusMap(const QString &status)
{
    return {{QStringLiteral("status"), status}};
}

// Runs `fn` on the main thread.
void onMain(std::function<void()> fn)
{
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

struct PropertiesOutcome {
    bool ok = false;
    QList<SystemExtensionProperties> records;
    QString error;
};

} // namespace

SetupDependencies SetupDependencies::real(const SetupSettings &settings)
{
    SetupDependencies d;
    d.store = std::make_shared<FileProxyPreferencesStore>(settings.proxyPreferencesPath());
    d.desktopProxy =
        std::make_shared<GsettingsDesktopProxy>(settings.gsettingsProgram, settings.savedDesktopProxyPath());
    if (!settings.captureStatePath.isEmpty())
        d.daemonCapture = [path = settings.captureStatePath.toStdString()]() { return common::readCaptureState(path); };
    d.extensions = std::make_shared<RecordSystemExtensionManager>(settings.extensionRecordPath(), d.captureDecider());
    d.trust = std::make_shared<DirectoryTrustStore>(settings.trustDir, settings.userTrustDir);
    d.daemonRootKey = [paths = settings.daemonRootPaths]() { return readRootPublicKey(paths); };
    d.nss = std::make_shared<certs::CertutilNssDatabase>(settings.certutilProgram, settings.nssDb);
    // The daemon-registration layer's own status, so both agree on "registered".
    d.daemonEnabled = [manager = daemon::makeServiceManager(daemon::ServiceManagerSettings::fromEnvironment())]() {
        return manager->status() == daemon::ServiceStatus::Enabled;
    };
    d.twkSocketPath = settings.captureSocketPath;
    return d;
}

std::function<CaptureDecision()> SetupDependencies::captureDecider() const
{
    return [daemon = daemonCapture, desktop = desktopProxy]() {
        return decideCaptureMechanism(
            daemon ? daemon() : std::nullopt, [&desktop]() { return desktop && desktop->available(); });
    };
}

// What the worker threads share: the layers, the properties request in flight
// and the started proxy configuration, each under its own lock.
struct SetupOperations::Core {
    explicit Core(SetupDependencies d)
        : deps(std::move(d))
    { }

    SetupDependencies deps;
    std::weak_ptr<SystemExtensionRequestDelegate> delegate;
    std::atomic<RequestId> nextRequest {1};

    std::mutex propertiesMutex;
    std::optional<RequestId> currentPropertiesRequest;
    std::shared_ptr<std::promise<PropertiesOutcome>> propertiesContinuation;

    // Held for a whole start or stop: the desktop settings are remembered and
    // restored as one step, never interleaved.
    std::mutex proxyMutex;
    std::optional<TransparentProxyConfiguration> proxyManager;

    void log(const QString &line) const { deps.log(line); }

    // Resumes the waiter of `request` when it is the one in flight.
    bool resumeProperties(RequestId request, PropertiesOutcome outcome)
    {
        std::lock_guard lock(propertiesMutex);
        if (currentPropertiesRequest != request)
            return false;
        if (propertiesContinuation)
            propertiesContinuation->set_value(std::move(outcome));
        propertiesContinuation.reset();
        currentPropertiesRequest.reset();
        return true;
    }

    PropertiesOutcome fetchSystemExtensionProperties()
    {
        std::future<PropertiesOutcome> result;
        RequestId request = 0;
        {
            std::lock_guard lock(propertiesMutex);
            if (currentPropertiesRequest)
                return {false, {}, QStringLiteral("propertiesRequest already in flight")};
            request = nextRequest++;
            propertiesContinuation = std::make_shared<std::promise<PropertiesOutcome>>();
            currentPropertiesRequest = request;
            result = propertiesContinuation->get_future();
        }
        deps.extensions->submitPropertiesRequest(request, deps.networkExtensionIdentifier, delegate);
        return result.get();
    }

    bool managerExistsForOurProvider()
    {
        QList<TransparentProxyConfiguration> all;
        QString error;
        if (!deps.store->loadAll(&all, &error))
            return false;
        return std::any_of(
            all.begin(), all.end(), [&](const auto &c) { return c.isOurs(deps.networkExtensionIdentifier); });
    }

    // With nothing to capture a session's traffic, and the daemon's word that
    // it stays so, the extension is as good as absent: the wizard offers to
    // enable it, and the activation says why it cannot.
    QString computeSystemExtensionState(const CaptureDecision &capture)
    {
        if (capture.settledNone())
            return QStringLiteral("notInstalled");
        const PropertiesOutcome props = fetchSystemExtensionProperties();
        if (!props.ok) {
            log(QStringLiteral("[SysExtState] propertiesRequest failed: ") + props.error);
            return managerExistsForOurProvider() ? QStringLiteral("approvedDisabled") : QStringLiteral("notInstalled");
        }
        QList<SystemExtensionProperties> ours;
        for (const auto &r : props.records) {
            if (r.bundleIdentifier == deps.networkExtensionIdentifier)
                ours.append(r);
        }
        if (std::any_of(ours.begin(), ours.end(), [](const auto &r) { return r.isEnabled; }))
            return QStringLiteral("enabled");
        if (std::any_of(ours.begin(), ours.end(), [](const auto &r) { return r.isAwaitingUserApproval; }))
            return QStringLiteral("awaitingApproval");
        return managerExistsForOurProvider() ? QStringLiteral("approvedDisabled") : QStringLiteral("notInstalled");
    }

    CaptureDecision decideCapture() const { return deps.captureDecider()(); }

    bool startProxy()
    {
        std::lock_guard lock(proxyMutex);
        const QString failed = QStringLiteral("[Proxy] Failed to start VPN tunnel: ");
        // A tunnel that captures nothing would let a session run unfiltered.
        const CaptureDecision capture = decideCapture();
        if (capture.isNone()) {
            log(failed + capture.reason);
            return false;
        }
        QString error;
        QList<TransparentProxyConfiguration> all;
        if (!deps.store->loadAll(&all, &error)) {
            log(failed + error);
            return false;
        }
        // An enabled and connected configuration of ours is a running tunnel: leave it.
        TransparentProxyConfiguration manager;
        for (const auto &c : all) {
            if (c.isOurs(deps.networkExtensionIdentifier) &&
                !(c.enabled && c.status == ProxyConnectionStatus::Connected)) {
                manager = c;
                break;
            }
        }
        manager.protocolType = QStringLiteral("tunnelProvider");
        manager.providerBundleIdentifier = deps.networkExtensionIdentifier;
        manager.serverAddress = deps.twkSocketPath;
        manager.localizedDescription = QStringLiteral("Tarnwick Network Extension");
        manager.enabled = true;
        if (!deps.store->save(&manager, &error) || !deps.store->load(&manager, &error)) {
            log(failed + error);
            return false;
        }
        // The fallback tunnel: the desktop's proxy settings point at the agent.
        // The redirector needs nothing here: the daemon sets its table up when
        // the agent is ready.
        if (capture.mechanism == common::CaptureMechanism::DesktopProxy && !deps.desktopProxy->apply(&error)) {
            QString ignored;
            deps.desktopProxy->restore(&ignored); // undo a half-applied switch
            log(failed + error);
            return false;
        }
        if (!deps.store->setConnectionStatus(manager.id, ProxyConnectionStatus::Connected, &error)) {
            log(failed + error);
            return false;
        }
        manager.status = ProxyConnectionStatus::Connected;
        proxyManager = manager;
        log(QStringLiteral("[Proxy] VPN tunnel started, system extension activated"));
        log(QStringLiteral("[Proxy] Capture mechanism: ") + describeCapture(capture));
        return true;
    }

    void stopProxy()
    {
        std::lock_guard lock(proxyMutex);
        QString error;
        if (!proxyManager) {
            log(QStringLiteral("[Proxy] No active proxy to stop"));
            // A run that ended mid-session left our settings in place; the user's
            // own must not stay pointed at a proxy that is gone.
            if (deps.desktopProxy && deps.desktopProxy->hasRemembered()) {
                if (deps.desktopProxy->restore(&error))
                    log(QStringLiteral("[Proxy] Restored the desktop proxy settings of an earlier run"));
                else
                    log(QStringLiteral("[Proxy] Failed to restore the desktop proxy settings: ") + error);
            }
            return;
        }
        TransparentProxyConfiguration manager = *proxyManager;
        proxyManager.reset();
        // Only a desktop that was switched is given back: with the redirector it never was.
        if (deps.desktopProxy && deps.desktopProxy->hasRemembered() && !deps.desktopProxy->restore(&error))
            log(QStringLiteral("[Proxy] Failed to restore the desktop proxy settings: ") + error);
        manager.status = ProxyConnectionStatus::Disconnected;
        manager.enabled = false;
        if (deps.store->save(&manager, &error))
            log(QStringLiteral("[Proxy] VPN tunnel stopped"));
        else
            log(QStringLiteral("[Proxy] Error saving preferences after stop: ") + error);
    }
};

// One enable wait's poll task: cancelled by a newer wait or by the cancel call.
struct SetupOperations::WaitTask {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;

    void cancel()
    {
        std::lock_guard lock(mutex);
        cancelled = true;
        wake.notify_all();
    }
    bool isCancelled()
    {
        std::lock_guard lock(mutex);
        return cancelled;
    }
    void sleepFor(std::chrono::milliseconds pause)
    {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, pause, [this] { return cancelled; });
    }
};

std::shared_ptr<SetupOperations> SetupOperations::create(SetupDependencies deps)
{
    std::shared_ptr<SetupOperations> ops(new SetupOperations(std::move(deps)));
    ops->core_->delegate = ops;
    return ops;
}

SetupOperations::SetupOperations(SetupDependencies deps)
    : core_(std::make_shared<Core>(std::move(deps)))
{ }

SetupOperations::~SetupOperations()
{
    if (sysextEnableWaitTask_)
        sysextEnableWaitTask_->cancel();
    // Without a delegate no answer can come: release a waiting state computation.
    std::lock_guard lock(core_->propertiesMutex);
    if (core_->propertiesContinuation)
        core_->propertiesContinuation->set_value({false, {}, QStringLiteral("The host is ending")});
    core_->propertiesContinuation.reset();
    core_->currentPropertiesRequest.reset();
}

void SetupOperations::installSystemExtension(channels::ChannelReply reply)
{
    if (currentRequest_)
        return reply.error(QStringLiteral("BUSY"), QStringLiteral("Request active"));
    pendingResult_ = reply;
    currentRequestNeededApproval_ = false;
    currentRequest_ = core_->nextRequest++;
    core_->deps.extensions->submitActivationRequest(
        *currentRequest_, core_->deps.networkExtensionIdentifier, weak_from_this());
}

void SetupOperations::requestNeedsUserApproval(RequestId request)
{
    core_->log(QStringLiteral("System Extension: Waiting for user approval"));
    if (currentRequest_ == request)
        currentRequestNeededApproval_ = true;
}

void SetupOperations::requestDidFinish(RequestId request, ActivationResult result)
{
    if (currentRequest_ != request) {
        core_->log(QStringLiteral("System Extension: didFinishWithResult fired for unknown request"));
        return;
    }
    std::optional<channels::ChannelReply> reply = std::move(pendingResult_);
    const bool neededApproval = currentRequestNeededApproval_;
    pendingResult_.reset();
    currentRequest_.reset();
    currentRequestNeededApproval_ = false;
    if (result == ActivationResult::WillCompleteAfterReboot) {
        if (reply)
            reply->success(statusMap(QStringLiteral("willCompleteAfterReboot")));
        return;
    }
    if (neededApproval) {
        if (reply)
            reply->success(statusMap(QStringLiteral("enabled")));
        return;
    }
    std::thread([core = core_, weak = weak_from_this(), reply]() {
        if (weak.expired())
            return;
        const QString word = core->computeSystemExtensionState(core->decideCapture());
        onMain([weak, reply, word]() {
            if (weak.expired() || !reply)
                return;
            reply->success(statusMap(
                word == QLatin1String("enabled") ? QStringLiteral("enabled") : QStringLiteral("pendingEnable")));
        });
    }).detach();
}

void SetupOperations::requestDidFail(RequestId request, const QString &localizedDescription)
{
    if (core_->resumeProperties(request, {false, {}, localizedDescription}))
        return;
    if (currentRequest_ != request)
        return;
    core_->log(QStringLiteral("System Extension: activation failed - ") + localizedDescription);
    if (pendingResult_)
        pendingResult_->success(QVariantMap {
            {QStringLiteral("status"), QStringLiteral("failed")}, {QStringLiteral("message"), localizedDescription}});
    pendingResult_.reset();
    currentRequest_.reset();
    currentRequestNeededApproval_ = false;
}

void SetupOperations::requestFoundProperties(RequestId request, const QList<SystemExtensionProperties> &records)
{
    if (!core_->resumeProperties(request, {true, records, {}}))
        core_->log(QStringLiteral("System Extension: foundProperties fired for unknown request"));
}

ReplacementAction SetupOperations::actionForReplacingExtension(RequestId)
{
    core_->log(QStringLiteral("System Extension: Replacing extension"));
    return ReplacementAction::Replace;
}

void SetupOperations::systemExtensionStateCall(channels::ChannelReply reply)
{
    std::thread([core = core_, reply]() {
        const QString word = core->computeSystemExtensionState(core->decideCapture());
        onMain([reply, word]() { reply.success(word); });
    }).detach();
}

void SetupOperations::awaitSystemExtensionEnabled(qint64 timeoutSeconds, channels::ChannelReply reply)
{
    if (sysextEnableWaitTask_) {
        sysextEnableWaitTask_->cancel();
        if (sysextEnableWaitResult_)
            sysextEnableWaitResult_->success(statusMap(QStringLiteral("superseded")));
    }
    sysextEnableWaitResult_ = reply;
    // A time-out beyond a year is a wait without end; the bound keeps the clock arithmetic finite.
    const qint64 bounded = std::min<qint64>(timeoutSeconds, 366LL * 24 * 3600);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(bounded);
    auto task = std::make_shared<WaitTask>();
    sysextEnableWaitTask_ = task;
    std::thread([core = core_, weak = weak_from_this(), task, deadline]() {
        for (;;) {
            if (task->isCancelled() || weak.expired())
                return;
            if (core->computeSystemExtensionState(core->decideCapture()) == QLatin1String("enabled")) {
                onMain([weak, task]() {
                    if (auto self = weak.lock())
                        self->finish(task, statusMap(QStringLiteral("enabled")));
                });
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                onMain([weak, task]() {
                    if (auto self = weak.lock())
                        self->finish(task, statusMap(QStringLiteral("timeout")));
                });
                return;
            }
            task->sleepFor(core->deps.pollPause);
        }
    }).detach();
}

void SetupOperations::finish(const std::shared_ptr<WaitTask> &task, const QVariantMap &status)
{
    // A superseded or cancelled poll may still finish: it must not answer the newer wait.
    if (sysextEnableWaitTask_ != task)
        return;
    if (sysextEnableWaitResult_)
        sysextEnableWaitResult_->success(status);
    sysextEnableWaitResult_.reset();
    sysextEnableWaitTask_.reset();
}

void SetupOperations::cancelAwaitSystemExtensionEnabled(channels::ChannelReply reply)
{
    if (sysextEnableWaitTask_) {
        sysextEnableWaitTask_->cancel();
        sysextEnableWaitTask_.reset();
    }
    if (sysextEnableWaitResult_) {
        sysextEnableWaitResult_->success(statusMap(QStringLiteral("cancelled")));
        sysextEnableWaitResult_.reset();
    }
    reply.success(true);
}

void SetupOperations::handleStartProxy(channels::ChannelReply reply)
{
    std::thread([core = core_, reply]() {
        const bool started = core->startProxy();
        onMain([reply, started]() { reply.success(started); });
    }).detach();
}

void SetupOperations::handleStopProxy(channels::ChannelReply reply)
{
    std::thread([core = core_, reply]() {
        core->stopProxy();
        onMain([reply]() { reply.success(true); });
    }).detach();
}

void SetupOperations::checkSetupStatus(channels::ChannelReply reply)
{
    std::thread([core = core_, reply]() {
        const CaptureDecision capture = core->decideCapture();
        const QString word = core->computeSystemExtensionState(capture);
        QList<TransparentProxyConfiguration> all;
        QString error;
        bool ne = word == QLatin1String("enabled");
        if (!ne && word != QLatin1String("notInstalled") && core->deps.store->loadAll(&all, &error))
            ne = std::any_of(
                all.begin(), all.end(), [&](const auto &c) { return c.isOurs(core->deps.networkExtensionIdentifier); });
        // An extension that would capture nothing is no part of a working set-up.
        ne = ne && !capture.isNone();
        const bool daemon = core->deps.daemonEnabled && core->deps.daemonEnabled();
        const bool ca = core->deps.trust && core->deps.nss &&
            isTWKRootCAInstalled(*core->deps.trust,
                core->deps.daemonRootKey ? core->deps.daemonRootKey() : std::nullopt, *core->deps.nss, core->deps.log);
        QVariantMap status {{QStringLiteral("networkExtensionEnabled"), ne}, {QStringLiteral("rootCAInstalled"), ca},
            {QStringLiteral("daemonEnabled"), daemon},
            {QStringLiteral("captureMechanism"), captureWord(capture.mechanism)}};
        if (capture.isNone())
            status.insert(QStringLiteral("captureMechanismReason"), capture.reason);
        onMain([reply, status]() { reply.success(status); });
    }).detach();
}

} // namespace twk::host::setup
