/*
 * Turns user input, time spans, seconds and JSON into one value, whole minutes or unlimited, and
 * writes that value back as JSON. Zero and negative minutes are refused on the user-input path;
 * the JSON path reports missing or mistyped fields but lets such numbers through. fromContainer()
 * picks the field to read and passes it to fromDurationObject() or fromSeconds(), with whole()
 * cutting JSON numbers to integers first.
 */
#include "templates/focus_duration.h"

#include "templates/json_reading.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace twk::sessions {

namespace {

// Fractions are cut toward zero; a value beyond 64 bits is out of any sane range.
std::int64_t whole(double d)
{
    // Tested before the cast, since converting NaN or a double beyond the 64-bit range to an
    // integer is undefined; such values read as 0.
    if (!std::isfinite(d) || std::abs(d) >= 9.2e18)
        return 0;
    return static_cast<std::int64_t>(std::trunc(d));
}

} // namespace

Result<FocusDuration> FocusDuration::checked(std::int64_t minutes)
{
    if (minutes <= 0)
        return Error {Error::Kind::Program, QStringLiteral("Choose a session length of at least one minute."),
            QStringLiteral("minutes must be positive, got %1").arg(minutes)};
    return FocusDuration(minutes);
}

Result<FocusDuration> FocusDuration::fromHoursMinutes(std::int64_t hours, std::int64_t minutes, bool isUnlimited)
{
    if (isUnlimited)
        return unlimited();
    // Only the total is checked: 0 h 0 min fails, while 1 h with -10 min gives 50 and passes.
    return checked(hours * 60 + minutes);
}

FocusDuration FocusDuration::fromSpan(std::chrono::microseconds span)
{
    // The sign is tested before the cast: -30 s would be cut to 0 minutes and pass for a finite
    // length.
    if (span.count() < 0)
        return unlimited();
    return FocusDuration(std::chrono::duration_cast<std::chrono::minutes>(span).count());
}

FocusDuration FocusDuration::fromSeconds(std::int64_t seconds)
{
    if (seconds < 0)
        return unlimited();
    return FocusDuration(seconds / 60);
}

Result<FocusDuration> FocusDuration::fromDurationObject(const QJsonValue &value)
{
    if (!value.isObject())
        return Error::program(QStringLiteral("Expected FocusDuration object, got ") + json::textOf(value));
    const QJsonObject o = value.toObject();
    // Only a JSON true counts, not 1 or a text. The minutes are not looked at then, so the null
    // that toJson() writes for an unlimited length reads back.
    if (o.value(QLatin1String("infinite")) == QJsonValue(true))
        return unlimited();
    const QJsonValue minutes = o.value(QLatin1String("durationInMinutes"));
    if (minutes.isUndefined() || minutes.isNull())
        return Error::program(QStringLiteral("durationInMinutes is required when duration is finite"));
    if (!minutes.isDouble())
        return Error::program(QStringLiteral("durationInMinutes must be numeric, got ") + json::textOf(minutes));
    return FocusDuration(whole(minutes.toDouble()));
}

Result<FocusDuration> FocusDuration::fromContainer(const QJsonObject &container)
{
    const QJsonValue duration = container.value(QLatin1String("duration"));
    if (duration.isObject())
        return fromDurationObject(duration);
    // Also reached when "duration" is present but not an object; a "durationInSeconds" that is not
    // a number is passed over in the same way.
    const QJsonValue seconds = container.value(QLatin1String("durationInSeconds"));
    if (seconds.isDouble())
        return fromSeconds(whole(seconds.toDouble()));
    if (container.contains(QLatin1String("durationInMinutes")) || container.contains(QLatin1String("infinite")))
        return fromDurationObject(container);
    return Error::program(QStringLiteral("No supported duration field found"));
}

QJsonObject FocusDuration::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("durationInMinutes"), minutes_ ? QJsonValue(qint64(*minutes_)) : QJsonValue());
    o.insert(QStringLiteral("infinite"), !minutes_.has_value());
    return o;
}

QByteArray FocusDuration::toJsonText() const
{
    // QJsonObject sorts its keys; the written form has them in this order,
    // which also happens to be alphabetical.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

QString HoursMinutes::toString() const
{
    return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
}

} // namespace twk::sessions
