#pragma once

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace twk::sessions {

// The arguments of the active-session route. A fresh start takes its outcome
// from the session link when the screen is built; a resumed session is
// running already.
struct ActiveSessionArguments {
    std::chrono::milliseconds remaining {0};
    bool isUnlimited = false;
    QString templateId;
    QString title;
    bool refreshAfterStart = false;
    std::optional<QString> focusSessionId;
    bool resumed = false;

    QVariantMap toRoute() const;
    static ActiveSessionArguments fromRoute(const QVariantMap &arguments);
    bool operator==(const ActiveSessionArguments &) const = default;
};

} // namespace twk::sessions
