#include "home/session_format.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>
#include <cstdlib>

namespace twk::sessions {

namespace {

// Within this much time the start is told relative to now; beyond, as a date.
constexpr qint64 kRelativeSpanMs = qint64(365) * 24 * 3600 * 1000;

QString tr(const char *text)
{
    return QCoreApplication::translate("twk::sessions::SessionFormat", text);
}

// Half away from zero, as the phrases count.
qint64 rounded(double x)
{
    return qint64(std::round(x));
}

QString relativePhrase(double s)
{
    const double minutes = s / 60, hours = s / 3600, days = s / 86400;
    const double months = days / 30, years = days / 365;
    if (s < 45)
        return tr("a moment ago");
    if (s < 90)
        return tr("a minute ago");
    if (minutes < 45)
        return tr("%1 minutes ago").arg(rounded(minutes));
    if (minutes < 90)
        return tr("about an hour ago");
    if (hours < 24)
        return tr("%1 hours ago").arg(rounded(hours));
    if (hours < 48)
        return tr("a day ago");
    if (days < 30)
        return tr("%1 days ago").arg(rounded(days));
    if (days < 60)
        return tr("about a month ago");
    if (days < 365)
        return tr("%1 months ago").arg(rounded(months));
    if (years < 2)
        return tr("about a year ago");
    return tr("%1 years ago").arg(rounded(years));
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
        return relativePhrase(double(elapsedMs) / 1000);
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(lastStarted->toLocalTime(), QStringLiteral("MMM d, yyyy 'at' HH:mm"));
}

QString formatLastStarted(const std::optional<QDateTime> &lastStarted)
{
    return formatLastStarted(lastStarted, QDateTime::currentDateTime());
}

} // namespace twk::sessions
