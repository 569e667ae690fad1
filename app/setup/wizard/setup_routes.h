#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace twk::setup {

// The set-up screens' routes, named in QML as `SetupRoutes.wizard`.
class SetupRoutes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString wizard READ wizard CONSTANT)
public:
    // The full-screen set-up wizard. Modal: only the wizard's own close (its
    // close button, Esc, "Begin") leaves it, after asking when steps are left.
    static inline const QString kWizard = QStringLiteral("/setup");

    Q_INVOKABLE explicit SetupRoutes(QObject *parent = nullptr)
        : QObject(parent)
    { }

    QString wizard() const { return kWizard; }
};

} // namespace twk::setup
