#pragma once

#include "password_reset/reset_code_boxes.h"
#include "root/screen_controller.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace twk::account {

// The password-reset screen's logic: the e-mail step that asks the backend
// for a one-time code, the six code boxes, the new password with its rules,
// and the step that sets it. It talks to the backend API directly, without
// the sign-in state; nothing it logs carries the code or a password.
class PasswordResetController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Step step READ step NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool updating READ updating NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QStringList codeBoxes READ codeBoxes NOTIFY changed)
    Q_PROPERTY(bool codeComplete READ codeComplete NOTIFY changed)
    Q_PROPERTY(bool revealed READ revealed NOTIFY changed)
    Q_PROPERTY(QString newPassword READ newPassword NOTIFY changed)
    Q_PROPERTY(QString repeatPassword READ repeatPassword NOTIFY changed)
    Q_PROPERTY(bool longEnough READ longEnough NOTIFY changed)
    Q_PROPERTY(bool hasUpper READ hasUpper NOTIFY changed)
    Q_PROPERTY(bool hasLower READ hasLower NOTIFY changed)
    Q_PROPERTY(bool hasDigit READ hasDigit NOTIFY changed)
    Q_PROPERTY(bool hasSpecial READ hasSpecial NOTIFY changed)
    Q_PROPERTY(bool passwordsMatch READ passwordsMatch NOTIFY changed)
    Q_PROPERTY(bool canUpdate READ canUpdate NOTIFY changed)
public:
    enum class Step { EmailForm, TokenEntry, Success };
    Q_ENUM(Step)

    struct State {
        Step step = Step::EmailForm;
        bool sending = false;
        bool updating = false;
        std::optional<QString> errorMessage;
        QString emailError;
        QString email; // trimmed, as sent
        ResetCodeBoxes code;
        bool revealed = false;
        QString newPassword;
        QString repeatPassword;
        bool operator==(const State &) const = default;
    };

    explicit PasswordResetController(QObject *parent = nullptr);

    static std::optional<QString> validateEmail(const QString &email);
    static bool passwordMeetsRules(const QString &password);
    static bool passwordsMatch(const QString &password, const QString &repetition);
    // The banner text of a refused request: "message", else "error", when a text.
    static QString messageFromBody(const QByteArray &body, const QString &fallback);

    // Where the requests go; the root scope's backend by default.
    void setEndpoint(const QUrl &apiBaseUrl, QNetworkAccessManager *network);

    const State &state() const { return state_; }
    Step step() const { return state_.step; }
    bool sending() const { return state_.sending; }
    bool updating() const { return state_.updating; }
    QString errorMessage() const { return state_.errorMessage.value_or(QString()); }
    QString emailError() const { return state_.emailError; }
    QString email() const { return state_.email; }
    QStringList codeBoxes() const { return state_.code.list(); }
    bool codeComplete() const { return state_.code.complete(); }
    bool revealed() const { return state_.revealed; }
    QString newPassword() const { return state_.newPassword; }
    QString repeatPassword() const { return state_.repeatPassword; }
    bool longEnough() const;
    bool hasUpper() const;
    bool hasLower() const;
    bool hasDigit() const;
    bool hasSpecial() const;
    bool passwordsMatch() const { return passwordsMatch(state_.newPassword, state_.repeatPassword); }
    bool canUpdate() const;

    // "Send Reset Code": false when the e-mail was refused or a request runs.
    Q_INVOKABLE bool sendResetCode(const QString &email);
    // "Update Password": false unless the code is complete and the password is good.
    Q_INVOKABLE bool submitNewPassword();
    Q_INVOKABLE void resendCode();
    Q_INVOKABLE void setNewPassword(const QString &password);
    Q_INVOKABLE void setRepeatPassword(const QString &password);
    Q_INVOKABLE void typeInBox(int index, const QString &text);
    // True when the key was used (an empty box past the first).
    Q_INVOKABLE bool backspaceInBox(int index);
    // Every way out: back to the sign-in screen below.
    Q_INVOKABLE void close();

signals:
    void changed();
    // The box that should take the keyboard; -1 to take it away from the boxes.
    void focusBoxRequested(int index);

private:
    struct Reply;
    void post(const QString &path, const QByteArray &body, std::function<void(const Reply &)> done);
    void applyBoxEdit(ResetCodeBoxes code, const ResetCodeBoxes::Edit &edit);
    void setState(State next);
    QUrl apiBaseUrl() const;
    QNetworkAccessManager *network() const;

    State state_;
    std::optional<QUrl> apiBaseUrl_;
    QPointer<QNetworkAccessManager> network_;
};

} // namespace twk::account
