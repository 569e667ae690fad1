#pragma once

#include "root/screen_controller.h"
#include "update/update_gate.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace twk::update {

// The update gate's side of a screen, declared inside the screen's QML
// (`UpdateGateController { id: updateGate }`) and handed to the code that runs
// updateGate(). It shows the checking dialog over the screen and pushes the
// update-required route on the screen's navigator; it is mounted for as long
// as the screen exists.
class UpdateGateController : public root::ScreenController, public UpdateGateUi {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
public:
    static const QUrl kCheckingDialog;

    explicit UpdateGateController(QObject *parent = nullptr);
    ~UpdateGateController() override;

    bool checking() const { return checkingDialog_ != nullptr; }

    bool isMounted() const override { return screenItem() != nullptr; }
    void showCheckingDialog() override;
    void closeCheckingDialog() override;
    // Fails when the screen has no navigator or the route is refused.
    Task<Done> showUpdateRequiredPage() override;

signals:
    void checkingChanged();

private:
    // The nearest item above this object: the screen it was declared in.
    QQuickItem *screenItem() const;

    QPointer<QObject> checkingDialog_;
};

} // namespace twk::update
