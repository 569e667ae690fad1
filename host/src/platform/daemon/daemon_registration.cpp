#include "platform/daemon/daemon_registration.h"

#include "platform/daemon/launch_plist.h"

#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <limits>

namespace twk::host::daemon {

namespace {

const QString kStatus = QStringLiteral("status");
const QString kMessage = QStringLiteral("message");

QVariantMap statusMap(const QString &status, const QString &message = {})
{
    QVariantMap map {{kStatus, status}};
    if (!message.isEmpty())
        map.insert(kMessage, message);
    return map;
}

QString pendingApprovalMessage(bool reregister)
{
    return reregister
        ? QStringLiteral("Background service requires re-approval in System Settings → Login Items & Extensions.")
        : QStringLiteral("Background service requires approval in System Settings → Login Items & Extensions.");
}

} // namespace

DaemonRegistration::DaemonRegistration(
    ManagerFactory managerFactory, std::function<void()> openLoginItems, QObject *parent)
    : QObject(parent)
    , managerFactory_(std::move(managerFactory))
    , openLoginItems_(std::move(openLoginItems))
{ }

DaemonRegistration::~DaemonRegistration()
{
    // A pending reply is released unanswered; the poll it owns stops.
    if (approvalAwaitTask_)
        approvalAwaitTask_->cancelled = true;
}

std::shared_ptr<ServiceManager> DaemonRegistration::manager()
{
    if (!manager_)
        manager_ = managerFactory_();
    return manager_;
}

QVariantMap DaemonRegistration::registerStep(
    ServiceManager &manager, bool reregister, const std::function<void()> &openLoginItems)
{
    if (const auto error = manager.registerService()) {
        QVariantMap map;
        if (error->domain == kServiceManagerErrorDomain && error->code == kErrorLaunchDenied) {
            if (openLoginItems)
                openLoginItems();
            map = statusMap(QStringLiteral("pendingApproval"), pendingApprovalMessage(reregister));
        } else {
            map = statusMap(QStringLiteral("failed"), error->message);
        }
        map.insert(QStringLiteral("errorDomain"), error->domain);
        map.insert(QStringLiteral("errorCode"), error->code);
        return map;
    }
    switch (manager.status()) {
    case ServiceStatus::Enabled:
        return statusMap(QStringLiteral("enabled"));
    case ServiceStatus::RequiresApproval:
        if (openLoginItems)
            openLoginItems();
        return statusMap(QStringLiteral("pendingApproval"), pendingApprovalMessage(reregister));
    case ServiceStatus::NotRegistered:
        return statusMap(QStringLiteral("notRegistered"),
            reregister ? QStringLiteral("Re-registration did not take effect.")
                       : QStringLiteral("Daemon not registered yet. Try again after approval or "
                                        "investigate install state."));
    case ServiceStatus::NotFound:
        return statusMap(QStringLiteral("notFound"),
            reregister ? QStringLiteral("Daemon plist missing from app bundle.")
                       : QStringLiteral("Daemon plist not found in app bundle. Ensure it exists at "
                                        "Contents/Library/LaunchDaemons/") +
                    kLaunchPlistName + QStringLiteral("."));
    }
    return statusMap(
        QStringLiteral("unknown"), reregister ? QString() : QStringLiteral("Unknown SMAppService status."));
}

void DaemonRegistration::installDaemon(ChannelReply reply)
{
    auto mgr = manager();
    auto open = openLoginItems_;
    QThreadPool::globalInstance()->start([mgr, open, reply]() { reply.success(registerStep(*mgr, false, open)); });
}

void DaemonRegistration::forceDaemonReregister(ChannelReply reply)
{
    auto mgr = manager();
    auto open = openLoginItems_;
    QThreadPool::globalInstance()->start([mgr, open, reply]() {
        if (const auto error = mgr->unregisterService();
            error && !(error->domain == kServiceManagerErrorDomain && error->code == kErrorNotRegistered)) {
            reply.success(QVariantMap {
                {kStatus, QStringLiteral("failed")},
                {kMessage, QStringLiteral("Could not clear prior registration: ") + error->message},
                {QStringLiteral("errorDomain"), error->domain},
                {QStringLiteral("errorCode"), error->code},
            });
            return;
        }
        // Lets the service manager settle before the new registration.
        QThread::msleep(kReregisterPauseMs);
        reply.success(registerStep(*mgr, true, open));
    });
}

void DaemonRegistration::awaitDaemonApproval(qint64 timeoutSeconds, ChannelReply reply)
{
    if (approvalAwaitTask_)
        approvalAwaitTask_->cancelled = true;
    if (approvalAwaitResult_)
        approvalAwaitResult_->success(statusMap(QStringLiteral("superseded")));

    auto task = std::make_shared<ApprovalTask>();
    // Seconds beyond what a deadline can hold wait for ever.
    constexpr qint64 kMaxSeconds = std::numeric_limits<qint64>::max() / 1000;
    task->deadline = timeoutSeconds >= kMaxSeconds ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                   : QDeadlineTimer(qMax<qint64>(timeoutSeconds, 0) * 1000);
    approvalAwaitResult_ = reply;
    approvalAwaitTask_ = task;
    poll(task);
}

void DaemonRegistration::poll(std::shared_ptr<ApprovalTask> task)
{
    auto mgr = manager();
    QPointer<DaemonRegistration> self(this);
    QThreadPool::globalInstance()->start([mgr, task, self]() {
        if (task->cancelled)
            return;
        const ServiceStatus status = mgr->status();
        QMetaObject::invokeMethod(
            self.data(),
            [self, task, status]() {
                if (self)
                    self->onPolled(task, status);
            },
            Qt::QueuedConnection);
    });
}

void DaemonRegistration::onPolled(const std::shared_ptr<ApprovalTask> &task, ServiceStatus status)
{
    if (task != approvalAwaitTask_ || task->cancelled)
        return;
    if (status == ServiceStatus::NotFound)
        return finishApprovalWait(
            task, statusMap(QStringLiteral("notFound"), QStringLiteral("Daemon plist missing from app bundle.")));
    if (status == ServiceStatus::Enabled)
        return finishApprovalWait(task, statusMap(QStringLiteral("enabled")));
    if (task->deadline.hasExpired())
        return finishApprovalWait(task, statusMap(QStringLiteral("timeout")));
    QTimer::singleShot(kPollIntervalMs, this, [this, task]() {
        if (task == approvalAwaitTask_ && !task->cancelled)
            poll(task);
    });
}

void DaemonRegistration::finishApprovalWait(const std::shared_ptr<ApprovalTask> &task, const QVariantMap &result)
{
    // Only the current wait answers: a superseded poll's news is stale.
    if (task != approvalAwaitTask_)
        return;
    if (approvalAwaitResult_)
        approvalAwaitResult_->success(result);
    approvalAwaitResult_.reset();
    approvalAwaitTask_.reset();
}

void DaemonRegistration::cancelAwaitDaemonApproval(ChannelReply reply)
{
    if (approvalAwaitTask_)
        approvalAwaitTask_->cancelled = true;
    approvalAwaitTask_.reset();
    if (approvalAwaitResult_)
        approvalAwaitResult_->success(statusMap(QStringLiteral("cancelled")));
    approvalAwaitResult_.reset();
    reply.success(true);
}

} // namespace twk::host::daemon
