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
public:
    // The home page; its route arguments (such as "pendingRateSessionId") it reads itself.
    static inline const QString kHome = QStringLiteral("/main");

    Q_INVOKABLE explicit SessionsRoutes(QObject *parent = nullptr)
        : QObject(parent)
    { }

    QString home() const { return kHome; }
};

} // namespace twk::sessions
