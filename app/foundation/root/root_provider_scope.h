#pragma once

#include "async/async_value.h"
#include "channels/method_channel.h"
#include "config/app_config.h"
#include "root/app_navigator.h"
#include "root/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace twk::root {

// The top of the application: owns the provider container (replaced whole by
// `restart`), the navigator (which survives restarts) and the state of the
// local database as the screens see it.
class RootProviderScope : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RootScope)
    QML_SINGLETON
    Q_PROPERTY(twk::root::ProviderContainer *container READ container NOTIFY containerChanged)
    Q_PROPERTY(twk::root::AppNavigator *navigator READ navigator CONSTANT)
    Q_PROPERTY(QString initialRoute READ initialRoute CONSTANT)
    Q_PROPERTY(QString homeRoute READ homeRoute CONSTANT)
    Q_PROPERTY(bool databaseLoading READ databaseLoading NOTIFY databaseChanged)
    Q_PROPERTY(QString databaseError READ databaseError NOTIFY databaseChanged)
public:
    RootProviderScope(const AppConfig &config, QObject *parent = nullptr);
    ~RootProviderScope() override;

    static RootProviderScope *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
    // The scope QML's RootScope is on this engine (made on first use, as create()).
    static RootProviderScope *of(QQmlEngine *engine);
    // Binds a scope to an engine; QML's RootScope is then that scope.
    static void attach(QQmlEngine *engine, RootProviderScope *scope);

    ProviderContainer *container() const { return container_; }
    AppNavigator *navigator() const { return navigator_; }
    QString initialRoute() const { return AppNavigator::initialRouteFor(platformRoute_); }
    static QString homeRoute();
    void setPlatformRoute(const QString &route) { platformRoute_ = route; }
    void setWindow(QQuickWindow *window) { window_ = window; }
    // The host's channels, for this and every later container (the engine's by default).
    void setMessenger(channels::ChannelMessenger *messenger);
    const AppConfig &config() const { return config_; }

    bool databaseLoading() const { return database_.isLoading(); }
    QString databaseError() const { return database_.hasError() ? database_.error().textForm() : QString(); }
    // Opens the local database once so that a damaged file is reported at start.
    void checkDatabase();

    // Rebuilds every provider; the route stack stays. The old container goes
    // after the next frame.
    Q_INVOKABLE void restart();
    // Pushes the home route and removes every other route.
    Q_INVOKABLE void openMainScreen();
    // The sign-out flow: log out (which rebuilds the providers), then the start route alone.
    Q_INVOKABLE void signOut();

    // The QML file that builds a route's screen; empty for an unknown route.
    Q_INVOKABLE QUrl screenUrl(const QString &route) const;
    Q_INVOKABLE QString routeTitle(const QString &route) const;
    Q_INVOKABLE bool routeIsModal(const QString &route) const;

signals:
    void containerChanged();
    void databaseChanged();

private:
    ProviderContainer *makeContainer();

    AppConfig config_;
    QString platformRoute_;
    AppNavigator *navigator_;
    ProviderContainer *container_ = nullptr;
    QPointer<QQuickWindow> window_;
    QPointer<channels::ChannelMessenger> messenger_;
    AsyncValue<Done> database_ = AsyncValue<Done>::loading();
};

} // namespace twk::root
