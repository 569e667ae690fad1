#include "daemon/daemon_frames.h"

#include <QJsonDocument>

namespace twk::daemonlink {

using namespace common;

QJsonObject command(const char *action, const QJsonObject &payload)
{
    return QJsonObject {{word(kCommandActionKey), word(action)}, {word(kCommandPayloadKey), payload}};
}

QJsonObject startCommand(const QString &templateId, const QString &authToken, qint64 durationSeconds, bool resume)
{
    QJsonObject payload {{word(kStartTemplateKey), templateId}, {word(kStartAuthTokenKey), authToken},
        {word(kStartDurationKey), durationSeconds}};
    if (resume)
        payload.insert(word(kStartResumeKey), true);
    return command(kStartAction, payload);
}

QJsonObject stopCommand()
{
    return command(kStopAction, QJsonObject {{word(kStopPleaseKey), QStringLiteral("true")}});
}

QString frameText(const QJsonObject &frame)
{
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

} // namespace twk::daemonlink
