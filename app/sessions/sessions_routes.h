#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace twk::sessions {

// The focus-session screens' routes, named in QML as `SessionsRoutes.home`.
class SessionsRoutes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString home READ home CONSTANT)
    Q_PROPERTY(QString activeSession READ activeSession CONSTANT)
    Q_PROPERTY(QString newSession READ newSession CONSTANT)
public:
    // The home page; its route arguments (such as "pendingRateSessionId") it reads itself.
    static inline const QString kHome = QStringLiteral("/main");
    // The home page's argument naming the session that has just ended, to be rated.
    static inline const QString kPendingRateSessionId = QStringLiteral("pendingRateSessionId");
    // A requested, running or ending session; its arguments are ActiveSessionArguments.
    static inline const QString kActiveSession = QStringLiteral("/session");
    // The new-session wizard, pushed over the home page. Modal: the page takes
    // the back request itself (a step back, and from the first step it leaves).
    static inline const QString kNewSession = QStringLiteral("/new-session");

    Q_INVOKABLE explicit SessionsRoutes(QObject *parent = nullptr)
        : QObject(parent)
    { }

    QString home() const { return kHome; }
    QString activeSession() const { return kActiveSession; }
    QString newSession() const { return kNewSession; }
};

} // namespace twk::sessions
