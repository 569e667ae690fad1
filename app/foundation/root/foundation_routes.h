#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace twk::root {

// The foundation's own routes, named in QML as `FoundationRoutes.updateRequired`.
class FoundationRoutes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString updateRequired READ updateRequired CONSTANT)
public:
    // The page that blocks focus sessions until the update is installed (modal).
    static inline const QString kUpdateRequired = QStringLiteral("/update-required");

    Q_INVOKABLE explicit FoundationRoutes(QObject *parent = nullptr)
        : QObject(parent)
    { }

    QString updateRequired() const { return kUpdateRequired; }
};

} // namespace twk::root
