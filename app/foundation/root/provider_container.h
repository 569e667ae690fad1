#pragma once

#include "auth/auth_notifier.h"
#include "auth/auth_service.h"
#include "config/app_config.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QNetworkAccessManager;

namespace twk::root {

// All application state that a restart rebuilds: one container per start and
// per restart. Built with exactly two overrides: the callback back to the home
// page and the callback that rebuilds the application.
class ProviderContainer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the root scope")
    Q_PROPERTY(twk::auth::AuthNotifier *auth READ auth CONSTANT)
public:
    struct Overrides {
        std::function<void()> openMainScreenCallback;
        std::function<void()> restartAppCallback;
    };

    ProviderContainer(
        const AppConfig &config, Overrides overrides, auth::DatabaseOpener openDatabase, QObject *parent = nullptr);

    auth::AuthNotifier *auth() const { return auth_; }
    auth::AuthService *authService() const { return authService_; }
    const Overrides &overrides() const { return overrides_; }

private:
    Overrides overrides_;
    QNetworkAccessManager *network_;
    auth::AuthService *authService_;
    auth::AuthNotifier *auth_;
};

} // namespace twk::root
