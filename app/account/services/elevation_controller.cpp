#include "services/elevation_controller.h"

#include "auth/auth_notifier.h"
#include "root/provider_container.h"
#include "services/account_api.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcElevation, "twk.account.elevation")

namespace twk::account {

ElevationController::ElevationController(
    AccountApi *api, std::optional<QString> sessionToken, Seams seams, QObject *parent)
    : QObject(parent)
    , api_(api)
    , seams_(std::move(seams))
{
    if (!sessionToken) {
        qCWarning(lcElevation).noquote() << "Warning! NO TOKEN FOUND WHEN CREATING ELEVATION CONTROLLER!";
        sessionToken_ = kNoTokenPlaceholder;
    } else {
        sessionToken_ = *sessionToken;
    }
}

ElevationController::~ElevationController()
{
    countdown_.reset();
}

QDateTime ElevationController::now() const
{
    return seams_.clock ? seams_.clock() : QDateTime::currentDateTime();
}

std::optional<QString> ElevationController::heldToken() const
{
    if (!state_.hasData())
        return std::nullopt;
    return state_.value().token;
}

bool ElevationController::isElevated(const ElevationValue &value, const QDateTime &now)
{
    return value.hasData() && value.value().token && value.value().expiresAt && *value.value().expiresAt > now;
}

void ElevationController::setState(ElevationValue next)
{
    state_ = std::move(next);
    emit stateChanged();
}

Task<bool> ElevationController::elevateWithPassword(const QString &password)
{
    setState(ElevationValue::loading());
    return api_->elevate(sessionToken_, password).then(this, [this](Result<ElevationGrant> r) {
        if (!r.ok()) {
            token_.reset();
            expiresAt_.reset();
            countdown_.reset();
            qCInfo(lcElevation).noquote() << "Elevation failed: " + r.error().textForm();
            setState(ElevationValue::failed(r.error()));
            return false;
        }
        token_ = r.value().token;
        expiresAt_ = r.value().expiresAt;
        setState(ElevationValue::data({token_, expiresAt_}));
        startElevationCountdown();
        return true;
    });
}

void ElevationController::startElevationCountdown()
{
    countdown_.reset();
    auto tick = [this] { elevationCountdownTick(); };
    const std::chrono::milliseconds second(1000);
    countdown_ = seams_.timers ? seams_.timers(second, tick) : update::qtPeriodicTimer(second, tick, Qt::PreciseTimer);
}

QString ElevationController::countdownText(qint64 remainingMs)
{
    const qint64 seconds = remainingMs / 1000;
    return QStringLiteral("%1:%2").arg((seconds / 60) % 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void ElevationController::elevationCountdownTick()
{
    const QDateTime present = now();
    if (expiresAt_ && !(present > *expiresAt_)) {
        emit countdownTextPublished(countdownText(present.msecsTo(*expiresAt_)));
        return;
    }
    // The timer goes last: this tick may be running inside it.
    auto ending = std::move(countdown_);
    token_.reset();
    expiresAt_.reset();
    emit countdownTextPublished(QStringLiteral("0:00"));
    setState(ElevationValue::data({}));
    if (ending) {
        std::shared_ptr<update::PeriodicTimer> later(std::move(ending));
        QTimer::singleShot(0, this, [later] {});
    }
}

ElevationProvider::ElevationProvider(root::ProviderContainer &container)
    : QObject(&container)
    , container_(container)
{
    connect(container_.auth(), &auth::AuthNotifier::changed, this, &ElevationProvider::rebuild);
    rebuild();
}

void ElevationProvider::setSeams(ElevationController::Seams seams)
{
    seams_ = std::move(seams);
    rebuild();
}

void ElevationProvider::rebuild()
{
    if (controller_) {
        controller_->disconnect(this);
        controller_->deleteLater();
    }
    controller_ =
        new ElevationController(container_.read<AccountApi>(), container_.auth()->state().token, seams_, this);
    connect(controller_, &ElevationController::stateChanged, this, &ElevationProvider::follow);
    follow();
}

void ElevationProvider::follow()
{
    emit stateChanged();
    const std::optional<QString> token = controller_->heldToken();
    if (token != lastToken_) {
        lastToken_ = token;
        emit tokenChanged();
    }
    if (elevated() != lastElevated_) {
        lastElevated_ = elevated();
        emit elevatedChanged();
    }
}

} // namespace twk::account
