#pragma once

#include "auth/auth_notifier.h"
#include "channels/method_channel.h"
#include "auth/auth_service.h"
#include "config/app_config.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <typeindex>
#include <unordered_map>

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
    const AppConfig &config() const { return config_; }
    QNetworkAccessManager *network() const { return network_; }
    const auth::DatabaseOpener &databaseOpener() const { return openDatabase_; }
    // The host's channels; null where no host runs (calls then answer not-implemented).
    channels::ChannelMessenger *messenger() const { return messenger_; }
    void setMessenger(channels::ChannelMessenger *messenger) { messenger_ = messenger; }

    // A feature's program-wide object: made on first read as `new T(*this)`
    // (a child of this container) and kept until invalidated or the container
    // goes. Features declare their own; the foundation names none.
    template<class T> T *read()
    {
        const std::type_index key(typeid(T));
        auto found = providers_.find(key);
        if (found != providers_.end() && found->second)
            return static_cast<T *>(found->second.data());
        T *made = new T(*this);
        providers_[key] = made;
        return made;
    }
    template<class T> T *peek() const
    {
        auto found = providers_.find(std::type_index(typeid(T)));
        return found == providers_.end() ? nullptr : static_cast<T *>(found->second.data());
    }
    // The next read makes a fresh one. The old one goes once the current
    // event is handled, so a caller inside one of its callbacks is safe.
    template<class T> void invalidate() { invalidate(std::type_index(typeid(T))); }

private:
    void invalidate(std::type_index key);

    AppConfig config_;
    Overrides overrides_;
    QNetworkAccessManager *network_;
    auth::AuthService *authService_;
    auth::AuthNotifier *auth_;
    auth::DatabaseOpener openDatabase_;
    QPointer<channels::ChannelMessenger> messenger_;
    std::unordered_map<std::type_index, QPointer<QObject>> providers_;
};

} // namespace twk::root
