#include "update/update_required_controller.h"

#include "update/update_checks.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

namespace twk::update {

UpdateRequiredController::UpdateRequiredController(QObject *parent)
    : QObject(parent)
    , checks_(&UpdateChecks::instance())
{ }

void UpdateRequiredController::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    emit changed();
}

void UpdateRequiredController::updateNow()
{
    if (busy_)
        return;
    setBusy(true);
    // A page that is gone gets nothing: it is the receiver.
    checks_->runForegroundUpdateCheck().then(this, [this](Result<Done> r) {
        setBusy(false);
        // Nobody above handles it: it is reported and the page stays.
        if (!r.ok())
            qCCritical(lcUpdate).noquote() << "Update Now failed: " + r.error().textForm();
    });
}

} // namespace twk::update
