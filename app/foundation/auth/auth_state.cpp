#include "auth/auth_state.h"

namespace twk::auth {

QString authStatusText(AuthStatus status)
{
    switch (status) {
    case AuthStatus::Initial:
        return QStringLiteral("AuthStatus.initial");
    case AuthStatus::Loading:
        return QStringLiteral("AuthStatus.loading");
    case AuthStatus::Authenticated:
        return QStringLiteral("AuthStatus.authenticated");
    case AuthStatus::Error:
        return QStringLiteral("AuthStatus.error");
    }
    return {};
}

} // namespace twk::auth
