#include "net/user_agent.h"

#include <QMutex>
#include <QSysInfo>

namespace twk::net {

namespace {
QMutex gMutex;
QString gUserAgent;
} // namespace

QString platformWord()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#else
    return QSysInfo::kernelType();
#endif
}

QString appUserAgent(const QString &version, const QString &platform)
{
    return QStringLiteral("Tarnwick/") + platform + QStringLiteral(" V") + version;
}

void UserAgentOverride::install(const QString &userAgent)
{
    QMutexLocker lock(&gMutex);
    gUserAgent = userAgent;
}

QString UserAgentOverride::current()
{
    QMutexLocker lock(&gMutex);
    return gUserAgent;
}

} // namespace twk::net
