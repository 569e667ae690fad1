#pragma once

#include "root/screen_controller.h"

#include <QtQml/qqmlregistration.h>

namespace twk::sessions {

// The header bar's actions that reach beyond the bar: "Account" and, while the
// account page (which has the sign-out) is not built, signing out.
class HeaderBarController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool offersSignOut READ offersSignOut CONSTANT)
public:
    explicit HeaderBarController(QObject *parent = nullptr);

    // True while the account route shows only its placeholder.
    bool offersSignOut() const;

    // Drops the account page's profile and device list, so both load afresh,
    // then opens a fresh account page directly above the first route.
    Q_INVOKABLE void openAccount();
    Q_INVOKABLE void signOut();
};

} // namespace twk::sessions
