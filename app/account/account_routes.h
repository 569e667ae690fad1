#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace twk::account {

// The account screens' routes. QML names them as `AccountRoutes.signIn`; every
// constant here is declared in the route table when libApp.so loads.
class AccountRoutes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString signIn READ signIn CONSTANT)
    Q_PROPERTY(QString registration READ registration CONSTANT)
    Q_PROPERTY(QString passwordReset READ passwordReset CONSTANT)
    Q_PROPERTY(QString account READ account CONSTANT)
public:
    static inline const QString kSignIn = QStringLiteral("/login");
    static inline const QString kRegistration = QStringLiteral("/register");
    static inline const QString kPasswordReset = QStringLiteral("/password-reset");
    // The account page, opened above the first route by the header bar's "Account".
    static inline const QString kAccount = QStringLiteral("/account");

    Q_INVOKABLE explicit AccountRoutes(QObject *parent = nullptr)
        : QObject(parent)
    { }

    QString signIn() const { return kSignIn; }
    QString registration() const { return kRegistration; }
    QString passwordReset() const { return kPasswordReset; }
    QString account() const { return kAccount; }
};

} // namespace twk::account
