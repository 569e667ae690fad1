#include "setup_gate.h"

#include "capture_reach.h"
#include "live_setup_status.h"
#include "root/app_navigator.h"
#include "root/provider_container.h"
#include "root/route_wait.h"
#include "setup_routes.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

Q_LOGGING_CATEGORY(lcSetupGate, "twk.setup.gate")

namespace twk::setup {

namespace {

Task<bool> answer(bool value)
{
    return Task<bool>::ready(value);
}

void log(const QString &line)
{
    qCInfo(lcSetupGate).noquote() << QStringLiteral("[SetupGate] ") + line;
}

// The nearest item above `object`: the screen it was declared in.
QQuickItem *itemAbove(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(o))
            return item;
    }
    return nullptr;
}

} // namespace

Task<Done> openSetupWizard(root::AppNavigator *navigator)
{
    return root::pushUntilEnded(navigator, SetupRoutes::kWizard);
}

Task<bool> SetupGate::run(std::shared_ptr<SetupGateUi> ui)
{
    // The application is the receiver: the gate answers false, rather than
    // never, when the screen goes away while it waits.
    QObject *app = QCoreApplication::instance();
    return ui->readLiveSetupStatus().then(app, [ui, app](Result<SetupStatus> read) -> Task<bool> {
        const SetupStatus status = read.ok() ? read.value() : SetupStatus();
        log(QStringLiteral("Live setup status: ") + status.toString());
        if (!ui->isMounted())
            return answer(false);
        if (status.isComplete())
            return answer(true);
        log(QStringLiteral("Setup incomplete, showing welcome screen..."));
        return ui->openSetupWizard()
            .then(app,
                [ui](Result<Done> shown) -> Task<SetupStatus> {
                    if (!shown.ok())
                        log(QStringLiteral("Setup wizard not shown: ") + shown.error().textForm());
                    if (!ui->isMounted())
                        return Task<SetupStatus>::failed(Error::program(QStringLiteral("unmounted")));
                    return ui->readLiveSetupStatus();
                })
            .then(app, [ui, app](Result<SetupStatus> again) -> Task<bool> {
                if (!again.ok())
                    return answer(false);
                log(QStringLiteral("Post-welcome setup status: ") + again.value().toString());
                if (!ui->isMounted())
                    return answer(false);
                if (again.value().isComplete())
                    return answer(true);
                log(QStringLiteral("Setup still incomplete, aborting start."));
                if (again.value().capturesNothing())
                    log(QStringLiteral("Nothing would filter the session: ") + again.value().captureReason());
                return ui->showSetupRequiredDialog(again.value()).then(app, [](Result<Done>) { return false; });
            });
    });
}

Task<bool> SetupGate::run(QObject *screen, root::ProviderContainer *container, root::AppNavigator *navigator)
{
    // Deleted later: the last holder may let go inside one of its own calls.
    std::shared_ptr<ScreenSetupGateUi> ui(
        new ScreenSetupGateUi(screen, container, navigator), [](ScreenSetupGateUi *u) { u->deleteLater(); });
    return run(std::shared_ptr<SetupGateUi>(ui, ui.get()));
}

const QUrl ScreenSetupGateUi::kSetupRequiredDialog(
    QStringLiteral("qrc:/qt/qml/Tarnwick/Setup/qml/SetupRequiredDialog.qml"));

ScreenSetupGateUi::ScreenSetupGateUi(QObject *screen, root::ProviderContainer *container, root::AppNavigator *navigator)
    : screen_(screen)
    , container_(container)
    , navigator_(navigator)
{ }

Task<SetupStatus> ScreenSetupGateUi::readLiveSetupStatus()
{
    if (!container_)
        return Task<SetupStatus>::ready(SetupStatus());
    Promise<SetupStatus> read;
    // The container's: it outlives the screen, so the gate always hears back.
    auto *live = new LiveSetupStatus(
        container_->messenger(), container_->config().daemonUrl, LiveSetupStatus::kProbeTimeoutMs, container_);
    live->readLiveSetupStatus([read, live](SetupStatus status) {
        read.resolve(status);
        live->deleteLater();
    });
    return read.task();
}

Task<Done> ScreenSetupGateUi::openSetupWizard()
{
    return setup::openSetupWizard(navigator_);
}

Task<Done> ScreenSetupGateUi::showSetupRequiredDialog(const SetupStatus &status)
{
    QQuickItem *item = itemAbove(screen_);
    QQmlEngine *engine = screen_ ? qmlEngine(screen_) : nullptr;
    if (!item || !engine)
        return Task<Done>::ready(Done {});
    QQmlComponent component(engine, kSetupRequiredDialog);
    const QString reason =
        status.capturesNothing() ? captureReachText(status.capture(), status.captureReason()) : QString();
    QObject *dialog = component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(item)}, {QStringLiteral("reason"), reason}},
        qmlContext(screen_));
    if (!dialog) {
        log(QStringLiteral("Setup required dialog not loaded: ") + component.errorString());
        return Task<Done>::ready(Done {});
    }
    dialog->setParent(item);
    dialogClosed_.emplace();
    const Task<Done> closed = dialogClosed_->task();
    connect(dialog, SIGNAL(closed()), this, SLOT(dialogClosed()));
    connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
    // Gone with its screen: that closes it too.
    connect(dialog, &QObject::destroyed, this, &ScreenSetupGateUi::dialogClosed);
    QMetaObject::invokeMethod(dialog, "open");
    return closed;
}

void ScreenSetupGateUi::dialogClosed()
{
    if (dialogClosed_)
        std::exchange(dialogClosed_, std::nullopt)->resolve(Done {});
}

} // namespace twk::setup
