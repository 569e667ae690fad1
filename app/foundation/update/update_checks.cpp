#include "update/update_checks.h"

#include "channels/updater_channel.h"
#include "update/update_gate.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcUpdate, "twk.update")

namespace twk::update {

namespace {

const QString kCheckInBackground = QStringLiteral("checkForUpdatesInBackground");
const QString kCheckForUpdates = QStringLiteral("checkForUpdates");
const QString kHasUpdateAvailable = QStringLiteral("hasUpdateAvailable");

class QtPeriodicTimer : public PeriodicTimer {
public:
    QtPeriodicTimer(std::chrono::milliseconds interval, std::function<void()> tick, Qt::TimerType type)
    {
        timer_.setInterval(interval);
        timer_.setTimerType(type);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
        timer_.start();
    }

private:
    QTimer timer_;
};

std::unique_ptr<PeriodicTimer> hourlyTimer(std::chrono::milliseconds interval, std::function<void()> tick)
{
    return qtPeriodicTimer(interval, std::move(tick));
}

// A host error names its message, or its code when it has none.
QString channelErrorText(const channels::ChannelError &error)
{
    return error.message.isEmpty() ? error.code : error.message;
}

QString notImplementedText(const QString &method)
{
    return QStringLiteral("No implementation found for method %1 on channel %2")
        .arg(method, channels::UpdaterChannel::kName);
}

} // namespace

std::unique_ptr<PeriodicTimer> qtPeriodicTimer(
    std::chrono::milliseconds interval, std::function<void()> tick, Qt::TimerType type)
{
    return std::make_unique<QtPeriodicTimer>(interval, std::move(tick), type);
}

void UpdateCheckScheduler::start()
{
    if (periodicTimer_ || checks_.pausedForSession_ || !checks_.updaterAvailable_)
        return;
    UpdateChecks *checks = &checks_;
    periodicTimer_ = checks_.timers_(
        kUpdateCheckInterval, [checks]() { checks->requestBackgroundUpdateCheck(QStringLiteral("periodic")); });
}

void UpdateCheckScheduler::pauseUpdateChecks()
{
    checks_.pausedForSession_ = true;
    cancel();
    qCInfo(lcUpdate).noquote() << "Paused update checks during focus session.";
}

UpdateChecks &UpdateChecks::instance()
{
    // Never destroyed: screens and timers may reach it until the process ends.
    static UpdateChecks *checks = new UpdateChecks({});
    return *checks;
}

UpdateChecks::UpdateChecks(Seams seams, QObject *parent)
    : QObject(parent)
    , messenger_(seams.messenger)
    , clock_(seams.clock ? std::move(seams.clock) : Clock(&QDateTime::currentDateTime))
    , timers_(seams.timers ? std::move(seams.timers) : PeriodicTimerFactory(&hourlyTimer))
    , scheduler_(*this)
{ }

UpdateChecks::~UpdateChecks() = default;

void UpdateChecks::setMessenger(channels::ChannelMessenger *messenger)
{
    messenger_ = messenger;
}

void UpdateChecks::reset()
{
    scheduler_.cancel();
    messenger_ = nullptr;
    updaterAvailable_ = true;
    pausedForSession_ = false;
    launchCheckDone_ = false;
    checkInFlight_ = false;
    lastDeliveredCheck_.reset();
    updateScreenShown_ = false;
}

Task<channels::ChannelResult> UpdateChecks::call(const QString &method)
{
    Promise<channels::ChannelResult> replied;
    channels::UpdaterChannel(messenger_).invoke(method, {}, this, [replied](const channels::ChannelResult &result) {
        replied.resolve(result);
    });
    return replied.task();
}

Task<Done> UpdateChecks::requestBackgroundUpdateCheck(const QString &reason, bool force)
{
    if (!updaterAvailable_ || pausedForSession_ || checkInFlight_)
        return Task<Done>::ready(Done {});
    const QDateTime now = clock_();
    // A clock set back makes the difference negative, which counts as too soon.
    if (!force && lastDeliveredCheck_ &&
        lastDeliveredCheck_->msecsTo(now) < std::chrono::milliseconds(kUpdateCheckInterval).count())
        return Task<Done>::ready(Done {});
    checkInFlight_ = true;
    qCInfo(lcUpdate).noquote() << "Requesting update check (" + reason + ").";
    return call(kCheckInBackground).then(this, [this, reason, now](Result<channels::ChannelResult> r) {
        checkInFlight_ = false;
        if (!r.ok()) {
            qCWarning(lcUpdate).noquote() << "Update check failed: " + r.error().textForm();
            return;
        }
        const channels::ChannelResult &reply = r.value();
        if (reply.isValue()) {
            lastDeliveredCheck_ = now;
            qCInfo(lcUpdate).noquote() << "Update check request delivered (" + reason + ").";
        } else if (reply.isNotImplemented()) {
            updaterAvailable_ = false;
            launchCheckDone_ = false;
            scheduler_.cancel();
            qCWarning(lcUpdate).noquote()
                << "Native updater channel unavailable: " + notImplementedText(kCheckInBackground);
        } else {
            qCWarning(lcUpdate).noquote() << "Native update check failed: " + channelErrorText(reply.error());
        }
    });
}

Task<Done> UpdateChecks::requestLaunchUpdateCheck()
{
    if (!updaterAvailable_)
        return Task<Done>::ready(Done {});
    pausedForSession_ = false;
    Task<Done> requested = Task<Done>::ready(Done {});
    if (!launchCheckDone_) {
        launchCheckDone_ = true;
        requested = requestBackgroundUpdateCheck(QStringLiteral("launch"), true);
    }
    // Every call restarts the hourly timer if it is not running.
    return requested.then(this, [this](Result<Done>) {
        if (updaterAvailable_)
            scheduler_.start();
    });
}

Task<Done> UpdateChecks::resumeUpdateChecks()
{
    if (!updaterAvailable_)
        return Task<Done>::ready(Done {});
    const bool wasPaused = std::exchange(pausedForSession_, false);
    if (!wasPaused && checkInFlight_)
        return Task<Done>::ready(Done {});
    Task<Done> requested = wasPaused ? requestBackgroundUpdateCheck(QStringLiteral("focus session ended"), true)
                                     : Task<Done>::ready(Done {});
    return requested.then(this, [this](Result<Done>) {
        if (updaterAvailable_ && !checkInFlight_)
            scheduler_.start();
    });
}

Task<bool> UpdateChecks::queryUpdateAvailable()
{
    if (!updaterAvailable_)
        return Task<bool>::failed(Error::program(QStringLiteral("Native updater channel unavailable")));
    return call(kHasUpdateAvailable).andThen(this, [](const channels::ChannelResult &reply) -> Result<bool> {
        if (reply.isNotImplemented())
            return Error::system(notImplementedText(kHasUpdateAvailable));
        if (reply.isError())
            return Error::system(
                QStringLiteral("Update probe failed (%1): %2").arg(reply.error().code, reply.error().message));
        // No value counts as no update; anything but a truth value is the host's mistake.
        if (reply.value().isNull())
            return false;
        if (reply.value().typeId() != QMetaType::Bool)
            return Error::system(QStringLiteral("Update probe answered no truth value"));
        return reply.value().toBool();
    });
}

Task<Done> UpdateChecks::runForegroundUpdateCheck()
{
    if (!updaterAvailable_)
        return Task<Done>::ready(Done {});
    return call(kCheckForUpdates).andThen(this, [this](const channels::ChannelResult &reply) {
        // The periodic timer is left as it is.
        if (reply.isNotImplemented())
            updaterAvailable_ = false;
        else if (reply.isError())
            qCWarning(lcUpdate).noquote() << "Foreground update check failed: " + channelErrorText(reply.error());
    });
}

Task<bool> UpdateChecks::updateGate(UpdateGateUi &ui)
{
    if (updateScreenShown_)
        return Task<bool>::ready(false);
    std::weak_ptr<const bool> alive = ui.alive_;
    UpdateGateUi *screen = &ui;
    // The screen may be gone after any wait: it is reached only while `alive` holds.
    auto mounted = [alive, screen]() { return !alive.expired() && screen->isMounted(); };
    ui.showCheckingDialog();
    return queryUpdateAvailable().then(this, [this, mounted, screen](Result<bool> available) -> Task<bool> {
        if (mounted())
            screen->closeCheckingDialog();
        if (!available.ok()) {
            qCWarning(lcUpdate).noquote() << "UpdateGate check failed: " + available.error().textForm();
            return Task<bool>::ready(true);
        }
        if (!available.value())
            return Task<bool>::ready(true);
        if (!mounted())
            return Task<bool>::ready(false);
        updateScreenShown_ = true;
        return screen->showUpdateRequiredPage().then(this, [this](Result<Done> shown) -> Result<bool> {
            updateScreenShown_ = false;
            if (!shown.ok())
                return shown.error();
            return false;
        });
    });
}

Task<bool> updateGate(UpdateGateUi &ui)
{
    return UpdateChecks::instance().updateGate(ui);
}

} // namespace twk::update
