#pragma once

#include "platform/setup/capture_mechanism.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace twk::host::setup {

using RequestId = quint64;

struct SystemExtensionProperties {
    QString bundleIdentifier;
    bool isEnabled = false;
    bool isAwaitingUserApproval = false;
};

enum class ActivationResult { Completed = 0, WillCompleteAfterReboot = 1 };
enum class ReplacementAction { Cancel = 0, Replace = 1 };

// Receives the outcomes of submitted requests, always on the main thread.
class SystemExtensionRequestDelegate {
public:
    virtual ~SystemExtensionRequestDelegate() = default;

    virtual void requestNeedsUserApproval(RequestId request) = 0;
    virtual void requestDidFinish(RequestId request, ActivationResult result) = 0;
    virtual void requestDidFail(RequestId request, const QString &localizedDescription) = 0;
    virtual void requestFoundProperties(RequestId request, const QList<SystemExtensionProperties> &records) = 0;
    virtual ReplacementAction actionForReplacingExtension(RequestId request) = 0;
};

// The system-extension manager: activation and properties requests, each
// answered later through the delegate.
class SystemExtensionManager {
public:
    virtual ~SystemExtensionManager() = default;

    virtual void submitActivationRequest(
        RequestId request, const QString &identifier, std::weak_ptr<SystemExtensionRequestDelegate> delegate) = 0;
    virtual void submitPropertiesRequest(
        RequestId request, const QString &identifier, std::weak_ptr<SystemExtensionRequestDelegate> delegate) = 0;
};

// On Linux the extension is a record under the host's state directory beside
// whatever captures a session's traffic (the daemon's redirector, else the
// desktop proxy). Activation asks `decide`: when nothing can capture and the
// daemon has said so, it fails with the reason; otherwise it writes the record
// with the mechanism a session would use now. The properties are read from it.
class RecordSystemExtensionManager : public SystemExtensionManager {
public:
    RecordSystemExtensionManager(QString recordPath, std::function<CaptureDecision()> decide);

    void submitActivationRequest(
        RequestId request, const QString &identifier, std::weak_ptr<SystemExtensionRequestDelegate> delegate) override;
    void submitPropertiesRequest(
        RequestId request, const QString &identifier, std::weak_ptr<SystemExtensionRequestDelegate> delegate) override;

private:
    QString recordPath_;
    std::function<CaptureDecision()> decide_;
};

// Runs `fn` on the main thread with the delegate, when it is still there.
void postToDelegate(
    std::weak_ptr<SystemExtensionRequestDelegate> delegate, std::function<void(SystemExtensionRequestDelegate &)> fn);

} // namespace twk::host::setup
