/*
 * Reads templates from JSON, hands them to QML as maps and orders recent ones by start time.
 * fromJson() checks the id, the intent, the last start and the duration in turn and stops at the
 * first failure; listFromJson() applies it to the elements and gives up the whole list if one is
 * bad. A missing start stays empty in SessionTemplate, while RecentTemplate::from() fills in a
 * date so that sorting has one to compare.
 */
#include "templates/session_template.h"

#include "templates/json_reading.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace twk::sessions {

namespace {

Result<QString> textField(const QJsonObject &o, const char *key)
{
    // A missing key yields an undefined value, so it fails here just like null or a number; an
    // empty text passes.
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return json::wrongType(v, "a text", key);
    return v.toString();
}

Result<std::optional<QDateTime>> lastStartedField(const QJsonObject &o)
{
    const QJsonValue v = o.value(QLatin1String("lastStarted"));
    if (v.isUndefined() || v.isNull())
        return std::optional<QDateTime>();
    const double d = v.isDouble() ? v.toDouble() : NAN;
    // Nothing is rounded or converted: 1500 passes, while 1500.5 and the text "1500" are refused.
    if (!v.isDouble() || !std::isfinite(d) || d != std::trunc(d))
        return json::wrongType(v, "a whole number or null", "lastStarted");
    // Checked before the conversion to an integer. The range is symmetric, so times before 1970
    // pass too.
    if (std::abs(d) > double(SessionTemplate::kMaxEpochMs))
        return json::unreadable(QStringLiteral("\"lastStarted\": %1 ms is outside \u00b1%2 ms")
                                    .arg(json::textOf(v))
                                    .arg(SessionTemplate::kMaxEpochMs));
    // Whole numbers within range are exact as 64-bit integers.
    const qint64 ms = v.toInteger(qint64(d));
    // Local time changes how the date is shown, not the instant, so sorting by milliseconds is
    // unaffected.
    return std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toLocalTime());
}

} // namespace

Result<SessionTemplate> SessionTemplate::fromJson(const QJsonObject &o)
{
    Result<QString> id = textField(o, "templateId");
    if (!id.ok())
        return id.error();
    Result<QString> intent = textField(o, "originalUserIntent");
    if (!intent.ok())
        return intent.error();
    Result<std::optional<QDateTime>> started = lastStartedField(o);
    if (!started.ok())
        return started.error();
    // Gets the whole object, because the length may sit under "duration" or directly among the
    // template's own fields.
    Result<FocusDuration> duration = FocusDuration::fromContainer(o);
    if (!duration.ok())
        return duration.error();
    return SessionTemplate {id.value(), intent.value(), started.value(), duration.value()};
}

Result<QList<SessionTemplate>> SessionTemplate::listFromJson(const QJsonValue &value)
{
    if (!value.isArray())
        return json::wrongType(value, "a list of templates", nullptr);
    QList<SessionTemplate> list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return json::wrongType(element, "a template object", nullptr);
        Result<SessionTemplate> t = fromJson(element.toObject());
        if (!t.ok())
            return t.error();
        list.append(std::move(t.value()));
    }
    return list;
}

SessionTemplate SessionTemplate::withDuration(FocusDuration next) const
{
    SessionTemplate copy = *this;
    copy.duration = next;
    return copy;
}

QVariantMap SessionTemplate::toVariantMap() const
{
    // A variant holding nullptr reaches QML as null, where an empty QVariant would be undefined.
    return {
        {QStringLiteral("templateId"), templateId},
        {QStringLiteral("originalUserIntent"), originalUserIntent},
        {QStringLiteral("lastStarted"), lastStarted ? QVariant(*lastStarted) : QVariant::fromValue(nullptr)},
        {QStringLiteral("durationMinutes"),
            duration.minutes() ? QVariant(qint64(*duration.minutes())) : QVariant::fromValue(nullptr)},
        {QStringLiteral("unlimited"), duration.isUnlimited()},
    };
}

RecentTemplate RecentTemplate::from(const SessionTemplate &t)
{
    // A template never started counts as started at 0 ms, so it sorts after those started since
    // 1970.
    return {t, t.lastStarted ? *t.lastStarted : QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()).toLocalTime()};
}

void RecentTemplate::sortNewestFirst(QList<RecentTemplate> &list)
{
    // Stable, so entries with equal times, such as several never started, keep the order they came
    // in.
    std::stable_sort(list.begin(), list.end(), [](const RecentTemplate &a, const RecentTemplate &b) {
        return a.lastStarted.toMSecsSinceEpoch() > b.lastStarted.toMSecsSinceEpoch();
    });
}

} // namespace twk::sessions
