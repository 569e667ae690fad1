#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace twk::auth {

namespace AuthStatusNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(AuthStatus)
enum class AuthStatus { Initial, Loading, Authenticated, Error };
Q_ENUM_NS(AuthStatus)
} // namespace AuthStatusNs
using AuthStatusNs::AuthStatus;

// "AuthStatus." followed by the member's name.
QString authStatusText(AuthStatus status);

// The sign-in state, replaced whole on every change. The token is set only when
// authenticated, the error text only in status error.
struct AuthState {
    AuthStatus status = AuthStatus::Initial;
    std::optional<QString> token;
    std::optional<QString> errorMessage;

    static AuthState initial() { return {}; }
    static AuthState loading() { return {AuthStatus::Loading, std::nullopt, std::nullopt}; }
    static AuthState authenticated(QString token)
    {
        return {AuthStatus::Authenticated, std::move(token), std::nullopt};
    }
    static AuthState error(QString message) { return {AuthStatus::Error, std::nullopt, std::move(message)}; }

    bool operator==(const AuthState &) const = default;
};

} // namespace twk::auth
