#include "start/active_session_arguments.h"

namespace twk::sessions {

namespace {
const QString kRemaining = QStringLiteral("remainingMs");
const QString kUnlimited = QStringLiteral("isUnlimited");
const QString kTemplateId = QStringLiteral("templateId");
const QString kTitle = QStringLiteral("title");
const QString kRefresh = QStringLiteral("refreshAfterStart");
const QString kFocusSessionId = QStringLiteral("focusSessionId");
const QString kResumed = QStringLiteral("resumed");
const QString kResumeFailure = QStringLiteral("resumeFailure");
} // namespace

QVariantMap ActiveSessionArguments::toRoute() const
{
    QVariantMap m {{kRemaining, qint64(remaining.count())}, {kUnlimited, isUnlimited}, {kTemplateId, templateId},
        {kTitle, title}, {kRefresh, refreshAfterStart}, {kResumed, resumed}};
    if (focusSessionId)
        m.insert(kFocusSessionId, *focusSessionId);
    if (resumeFailure)
        m.insert(kResumeFailure, *resumeFailure);
    return m;
}

ActiveSessionArguments ActiveSessionArguments::fromRoute(const QVariantMap &m)
{
    ActiveSessionArguments a;
    a.remaining = std::chrono::milliseconds(m.value(kRemaining).toLongLong());
    a.isUnlimited = m.value(kUnlimited).toBool();
    a.templateId = m.value(kTemplateId).toString();
    a.title = m.value(kTitle).toString();
    a.refreshAfterStart = m.value(kRefresh).toBool();
    if (m.contains(kFocusSessionId))
        a.focusSessionId = m.value(kFocusSessionId).toString();
    a.resumed = m.value(kResumed).toBool();
    if (m.contains(kResumeFailure))
        a.resumeFailure = m.value(kResumeFailure).toString();
    return a;
}

} // namespace twk::sessions
