#pragma once

#include "twk/common/daemon_contract.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace twk::daemonlink {

// One of the daemon's words (twk/common/daemon_contract.h) as Qt text.
inline QLatin1String word(const char *name)
{
    return QLatin1String(name);
}

// {"action": <action>, "payload": <payload>}
QJsonObject command(const char *action, const QJsonObject &payload = {});
// START with its three payload members (and `resume` when asked); the duration stays an integer.
QJsonObject startCommand(
    const QString &templateId, const QString &authToken, qint64 durationSeconds, bool resume = false);
QJsonObject stopCommand();

// A frame's text as it goes out: compact JSON, UTF-8 kept as is.
QString frameText(const QJsonObject &frame);

} // namespace twk::daemonlink
