#pragma once

#include "auth/auth_notifier.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace twk::root {

// What a screen's controller works with, typed.
struct ScreenServices {
    QPointer<twk::auth::AuthNotifier> auth;
    QPointer<AppNavigator> navigator;
    bool operator==(const ScreenServices &) const = default;
};

// The base of every screen's controller. Made in QML, it takes its services
// from the root scope of the engine that made it, and takes them again when a
// restart replaces the provider container; nothing is passed in as a QObject*
// that could silently turn null. C++ owners and tests hand them over directly.
class ScreenController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ANONYMOUS
    Q_INTERFACES(QQmlParserStatus)
public:
    explicit ScreenController(QObject *parent = nullptr);

    // Follows `scope`'s container from now on.
    void setScope(RootProviderScope *scope);
    // Fixed services, without a scope.
    void setServices(ScreenServices services);

    RootProviderScope *scope() const { return scope_; }
    // The scope's current provider container; null without a scope.
    ProviderContainer *scopeContainer() const { return scope_ ? scope_->container() : nullptr; }
    const ScreenServices &services() const { return services_; }
    twk::auth::AuthNotifier *auth() const { return services_.auth; }
    AppNavigator *navigator() const { return services_.navigator; }

    void classBegin() override;
    void componentComplete() override { }

signals:
    void servicesChanged();

protected:
    // The services were replaced; `previous` is what they were.
    virtual void onServicesChanged(const ScreenServices &previous) { Q_UNUSED(previous); }

private:
    void takeServices(ScreenServices next);
    void readScope();

    QPointer<RootProviderScope> scope_;
    QMetaObject::Connection containerConnection_;
    ScreenServices services_;
};

} // namespace twk::root
