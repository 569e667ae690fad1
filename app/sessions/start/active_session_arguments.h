#pragma once

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace twk::sessions {

// The arguments of the active-session route. A start takes its outcome from
// the session link when the screen is built: a fresh start's START, or the
// START by which a resumed session asks the daemon back for its filter (a
// resumed session whose time is over needs none, and ends at once).
struct ActiveSessionArguments {
    std::chrono::milliseconds remaining {0};
    bool isUnlimited = false;
    QString templateId;
    QString title;
    bool refreshAfterStart = false;
    std::optional<QString> focusSessionId;
    bool resumed = false;
    // Why a resumed session's filter could not even be asked for.
    std::optional<QString> resumeFailure;

    QVariantMap toRoute() const;
    static ActiveSessionArguments fromRoute(const QVariantMap &arguments);
    bool operator==(const ActiveSessionArguments &) const = default;
};

} // namespace twk::sessions
