#include "home/session_format.h"

#include "text/relative_time.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdlib>

namespace twk::sessions {

namespace {

// Within this much time the start is told relative to now; beyond, as a date.
constexpr qint64 kRelativeSpanMs = qint64(365) * 24 * 3600 * 1000;

QString tr(const char *text)
{
    return QCoreApplication::translate("twk::sessions::SessionFormat", text);
}

} // namespace

QString formatSessionDuration(const FocusDuration &duration)
{
    if (duration.isUnlimited())
        return tr("No time limit");
    const std::int64_t total = *duration.minutes();
    // Values from the backend are not checked; a negative one keeps its sign in front.
    const QString sign = total < 0 ? QStringLiteral("-") : QString();
    const std::int64_t magnitude = std::llabs(total);
    const std::int64_t h = magnitude / 60, m = magnitude % 60;
    if (h == 0)
        return sign + tr("%1 min").arg(m);
    if (m == 0)
        return sign + tr("%1h").arg(h);
    return sign + tr("%1h %2min").arg(h).arg(m, 2, 10, QLatin1Char('0'));
}

QString formatLastStarted(const std::optional<QDateTime> &lastStarted, const QDateTime &now)
{
    if (!lastStarted || !lastStarted->isValid())
        return tr("Never");
    const qint64 elapsedMs = lastStarted->msecsTo(now);
    if (elapsedMs <= kRelativeSpanMs)
        return relativeTimePhrase(double(elapsedMs) / 1000);
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(lastStarted->toLocalTime(), QStringLiteral("MMM d, yyyy 'at' HH:mm"));
}

QString formatLastStarted(const std::optional<QDateTime> &lastStarted)
{
    return formatLastStarted(lastStarted, QDateTime::currentDateTime());
}

} // namespace twk::sessions
