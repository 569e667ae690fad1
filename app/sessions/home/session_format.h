#pragma once

#include "templates/focus_duration.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace twk::sessions {

// A template's length on its card: "No time limit", "45 min", "2h", "1h 05min".
QString formatSessionDuration(const FocusDuration &duration);

// When a template was last started, as the card says it: "Never"; within 365
// days a relative phrase ("a moment ago", "7 months ago"); older, the local
// date as "Mar 5, 2024 at 09:07" with English month names. A start in the
// future reads "a moment ago".
QString formatLastStarted(const std::optional<QDateTime> &lastStarted, const QDateTime &now);
QString formatLastStarted(const std::optional<QDateTime> &lastStarted);

} // namespace twk::sessions
