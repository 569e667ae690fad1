#pragma once

#include "root/screen_controller.h"

#include <QtQml/qqmlregistration.h>

namespace twk::sessions {

// The header bar's action that reaches beyond the bar: "Account".
class HeaderBarController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HeaderBarController(QObject *parent = nullptr);

    // Drops the account page's profile and device list, so both load afresh,
    // then opens a fresh account page directly above the first route.
    Q_INVOKABLE void openAccount();
};

} // namespace twk::sessions
