#pragma once

#include "channels/method_channel.h"
#include "platform/daemon/service_manager.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace twk::host::daemon {

using channels::ChannelReply;

// installDaemon, forceDaemonReregister, awaitDaemonApproval and its cancel over
// a ServiceManager. Lives on the main thread; registration and status reads
// run on the global thread pool, replies and the wait's fields change on the
// main thread.
class DaemonRegistration : public QObject {
    Q_OBJECT
public:
    using ManagerFactory = std::function<std::shared_ptr<ServiceManager>()>;

    static constexpr int kReregisterPauseMs = 500;
    static constexpr int kPollIntervalMs = 1000;

    // `openLoginItems` runs before a "pendingApproval" answer.
    DaemonRegistration(ManagerFactory managerFactory, std::function<void()> openLoginItems, QObject *parent = nullptr);
    ~DaemonRegistration() override;

    void installDaemon(ChannelReply reply);
    void forceDaemonReregister(ChannelReply reply);
    void awaitDaemonApproval(qint64 timeoutSeconds, ChannelReply reply);
    void cancelAwaitDaemonApproval(ChannelReply reply);

    bool hasPendingApprovalWait() const { return approvalAwaitResult_.has_value(); }

    // The register step's status map; `reregister` selects the re-registration texts.
    static QVariantMap registerStep(
        ServiceManager &manager, bool reregister, const std::function<void()> &openLoginItems);

private:
    struct ApprovalTask {
        std::atomic_bool cancelled {false};
        QDeadlineTimer deadline;
    };

    std::shared_ptr<ServiceManager> manager();
    void poll(std::shared_ptr<ApprovalTask> task);
    void onPolled(const std::shared_ptr<ApprovalTask> &task, ServiceStatus status);
    void finishApprovalWait(const std::shared_ptr<ApprovalTask> &task, const QVariantMap &result);

    ManagerFactory managerFactory_;
    std::shared_ptr<ServiceManager> manager_;
    std::function<void()> openLoginItems_;
    std::shared_ptr<ApprovalTask> approvalAwaitTask_;
    std::optional<ChannelReply> approvalAwaitResult_;
};

} // namespace twk::host::daemon
