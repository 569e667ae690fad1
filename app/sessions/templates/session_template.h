#pragma once

#include "async/result.h"
#include "templates/focus_duration.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace twk::sessions {

// One saved template as the backend returns it.
struct SessionTemplate {
    // Names the template in the template URLs; sent to the daemon at a start.
    QString templateId;
    // The template's title on the card, in the dialogs and on the active-session screen.
    QString originalUserIntent;
    // Local time; none when never started.
    std::optional<QDateTime> lastStarted;
    FocusDuration duration = FocusDuration::unlimited();

    // "lastStarted" values beyond this many milliseconds either side of the epoch fail.
    static constexpr qint64 kMaxEpochMs = 8'640'000'000'000'000;

    // "templateId" and "originalUserIntent" must be texts; "lastStarted" absent,
    // null or whole milliseconds since the epoch (UTC) within kMaxEpochMs; the
    // duration by FocusDuration::fromContainer. A mistyped key is a type error,
    // an out-of-range time a range error, a missing duration its format error.
    static Result<SessionTemplate> fromJson(const QJsonObject &object);
    // Every element a template object; the first that fails fails the list.
    static Result<QList<SessionTemplate>> listFromJson(const QJsonValue &value);

    // The same template with another duration.
    SessionTemplate withDuration(FocusDuration next) const;

    // For QML: templateId, originalUserIntent, lastStarted (a date or null),
    // durationMinutes (a number, or null when unlimited), unlimited.
    QVariantMap toVariantMap() const;

    bool operator==(const SessionTemplate &) const = default;
};

// An entry of the recent list: the template and its last start, the epoch
// (as local time) when it was never started.
struct RecentTemplate {
    SessionTemplate sessionTemplate;
    QDateTime lastStarted;

    static RecentTemplate from(const SessionTemplate &t);
    // Newest lastStarted first; the never started (the epoch) last.
    static void sortNewestFirst(QList<RecentTemplate> &list);

    bool operator==(const RecentTemplate &) const = default;
};

} // namespace twk::sessions
