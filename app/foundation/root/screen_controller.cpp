#include "root/screen_controller.h"

#include "root/root_provider_scope.h"

#include <QQmlEngine>

namespace twk::root {

ScreenController::ScreenController(QObject *parent)
    : QObject(parent)
{ }

void ScreenController::classBegin()
{
    if (QQmlEngine *engine = qmlEngine(this))
        setScope(RootProviderScope::of(engine));
}

void ScreenController::setScope(RootProviderScope *scope)
{
    disconnect(containerConnection_);
    scope_ = scope;
    if (scope_)
        containerConnection_ =
            connect(scope_, &RootProviderScope::containerChanged, this, &ScreenController::readScope);
    readScope();
}

void ScreenController::setServices(ScreenServices services)
{
    disconnect(containerConnection_);
    scope_ = nullptr;
    takeServices(std::move(services));
}

void ScreenController::readScope()
{
    ScreenServices next;
    if (scope_) {
        next.auth = scope_->container() ? scope_->container()->auth() : nullptr;
        next.navigator = scope_->navigator();
    }
    takeServices(std::move(next));
}

void ScreenController::takeServices(ScreenServices next)
{
    if (next == services_)
        return;
    const ScreenServices previous = std::exchange(services_, std::move(next));
    onServicesChanged(previous);
    emit servicesChanged();
}

} // namespace twk::root
