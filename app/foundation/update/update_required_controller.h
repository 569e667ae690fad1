#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace twk::update {

class UpdateChecks;

// The update-required page's one action: "Update Now" starts the host's
// visible update check; the button is busy until the host has answered.
class UpdateRequiredController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    explicit UpdateRequiredController(QObject *parent = nullptr);

    bool busy() const { return busy_; }
    // Ignored while busy.
    Q_INVOKABLE void updateNow();
    // The checks to use (the process's by default).
    void setUpdateChecks(UpdateChecks *checks) { checks_ = checks; }

signals:
    void changed();

private:
    void setBusy(bool busy);

    UpdateChecks *checks_;
    bool busy_ = false;
};

} // namespace twk::update
