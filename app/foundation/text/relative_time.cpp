#include "text/relative_time.h"

#include <QCoreApplication>

#include <cmath>

namespace twk {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("twk::RelativeTime", text);
}

// Half away from zero, as the phrases count.
qint64 rounded(double x)
{
    return qint64(std::round(x));
}

} // namespace

QString relativeTimePhrase(double s)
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

} // namespace twk
