#pragma once

#include "channels/method_channel.h"
#include "platform/setup/capture_mechanism.h"
#include "platform/setup/proxy_preferences_store.h"
#include "platform/setup/setup_settings.h"
#include "platform/setup/system_extension.h"
#include "platform/setup/trust_store.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace twk::host::certs {
class NssDatabase;
}

namespace twk::host::setup {

class DesktopProxy;

// The layers the set-up operations work on; tests hand in fakes.
struct SetupDependencies {
    std::shared_ptr<ProxyPreferencesStore> store;
    std::shared_ptr<DesktopProxy> desktopProxy; // none: no desktop proxy to fall back on
    // What the live daemon says it can do (its capture record); none or
    // nothing: no live daemon said anything.
    std::function<std::optional<common::CaptureMechanism>()> daemonCapture;
    std::shared_ptr<SystemExtensionManager> extensions;
    std::shared_ptr<TrustStore> trust;
    // The daemon's root key, which the trusted root must have; nothing when unreadable.
    std::function<std::optional<QByteArray>()> daemonRootKey;
    std::shared_ptr<certs::NssDatabase> nss; // the user's, which must hold the root too
    std::function<bool()> daemonEnabled;
    QString networkExtensionIdentifier = QStringLiteral("com.brackwell.tarnwick.redirector");
    QString twkSocketPath;
    LogSink log = printLine;
    std::chrono::milliseconds pollPause {1000};

    static SetupDependencies real(const SetupSettings &settings);

    // The capture decision over `daemonCapture` and `desktopProxy`, made
    // afresh at each call.
    std::function<CaptureDecision()> captureDecider() const;
};

// The network extension, the transparent proxy and the set-up status: the
// operations of the extensions channel that configure the filtering path. Lives
// on the main thread; its slow steps run on threads of their own and answer on
// the main thread.
class SetupOperations : public SystemExtensionRequestDelegate, public std::enable_shared_from_this<SetupOperations> {
public:
    static std::shared_ptr<SetupOperations> create(SetupDependencies deps);
    ~SetupOperations() override;

    void installSystemExtension(channels::ChannelReply reply);
    void systemExtensionStateCall(channels::ChannelReply reply);
    void awaitSystemExtensionEnabled(qint64 timeoutSeconds, channels::ChannelReply reply);
    void cancelAwaitSystemExtensionEnabled(channels::ChannelReply reply);
    void handleStartProxy(channels::ChannelReply reply);
    void handleStopProxy(channels::ChannelReply reply);
    void checkSetupStatus(channels::ChannelReply reply);

    // Delegate callbacks, on the main thread.
    void requestNeedsUserApproval(RequestId request) override;
    void requestDidFinish(RequestId request, ActivationResult result) override;
    void requestDidFail(RequestId request, const QString &localizedDescription) override;
    void requestFoundProperties(RequestId request, const QList<SystemExtensionProperties> &records) override;
    ReplacementAction actionForReplacingExtension(RequestId request) override;

    struct Core;
    struct WaitTask;

private:
    explicit SetupOperations(SetupDependencies deps);
    void finish(const std::shared_ptr<WaitTask> &task, const QVariantMap &status);

    std::shared_ptr<Core> core_;
    // Main-thread state of the activation request and the enable wait.
    std::optional<RequestId> currentRequest_;
    std::optional<channels::ChannelReply> pendingResult_;
    bool currentRequestNeededApproval_ = false;
    std::shared_ptr<WaitTask> sysextEnableWaitTask_;
    std::optional<channels::ChannelReply> sysextEnableWaitResult_;
};

} // namespace twk::host::setup
