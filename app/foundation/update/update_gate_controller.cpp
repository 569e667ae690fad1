#include "update/update_gate_controller.h"

#include "root/app_navigator.h"
#include "root/foundation_routes.h"
#include "root/route_wait.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

namespace twk::update {

const QUrl UpdateGateController::kCheckingDialog(
    QStringLiteral("qrc:/qt/qml/Tarnwick/Foundation/qml/UpdateCheckingDialog.qml"));

UpdateGateController::UpdateGateController(QObject *parent)
    : root::ScreenController(parent)
{ }

UpdateGateController::~UpdateGateController()
{
    if (checkingDialog_)
        checkingDialog_->deleteLater();
}

QQuickItem *UpdateGateController::screenItem() const
{
    for (QObject *o = parent(); o; o = o->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(o))
            return item;
    }
    return nullptr;
}

void UpdateGateController::showCheckingDialog()
{
    QQuickItem *screen = screenItem();
    QQmlEngine *engine = qmlEngine(this);
    if (checkingDialog_ || !screen || !engine)
        return;
    QQmlComponent component(engine, kCheckingDialog);
    QObject *dialog = component.beginCreate(qmlContext(this));
    if (!dialog) {
        qCWarning(lcUpdate).noquote() << "Update check dialog not loaded: " + component.errorString();
        return;
    }
    dialog->setParent(screen);
    dialog->setProperty("parent", QVariant::fromValue(screen));
    component.completeCreate();
    checkingDialog_ = dialog;
    QMetaObject::invokeMethod(dialog, "open");
    emit checkingChanged();
}

void UpdateGateController::closeCheckingDialog()
{
    QObject *dialog = checkingDialog_.data();
    if (!dialog)
        return;
    checkingDialog_ = nullptr;
    // Gone once its closing fade has run.
    connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
    QMetaObject::invokeMethod(dialog, "close");
    emit checkingChanged();
}

Task<Done> UpdateGateController::showUpdateRequiredPage()
{
    return root::pushUntilEnded(navigator(), root::FoundationRoutes::kUpdateRequired);
}

} // namespace twk::update
