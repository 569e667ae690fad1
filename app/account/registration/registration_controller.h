#pragma once

#include "root/screen_controller.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace twk::account {

// The registration screen's logic: the consent boxes and the documents that
// unlock them, the validators, submitting through `AuthNotifier`, and the
// error banner. Registration never signs the user in.
class RegistrationController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ageConfirmed READ ageConfirmed NOTIFY changed)
    Q_PROPERTY(bool termsAccepted READ termsAccepted NOTIFY changed)
    Q_PROPERTY(bool termsOfServiceRead READ termsOfServiceRead NOTIFY changed)
    Q_PROPERTY(bool privacyPolicyRead READ privacyPolicyRead NOTIFY changed)
    Q_PROPERTY(bool termsEnabled READ termsEnabled NOTIFY changed)
    Q_PROPERTY(QString consentHint READ consentHint NOTIFY changed)
    Q_PROPERTY(bool errorVisible READ errorVisible NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY changed)
    Q_PROPERTY(QString registeredEmail READ registeredEmail NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY changed)
    Q_PROPERTY(QString termsAsset READ termsAsset CONSTANT)
    Q_PROPERTY(QString privacyAsset READ privacyAsset CONSTANT)
public:
    struct State {
        bool ageConfirmed = false;
        bool termsAccepted = false;
        bool termsOfServiceRead = false;
        bool privacyPolicyRead = false;
        bool errorVisible = false;
        QString errorMessage; // empty: none
        bool succeeded = false;
        bool submitting = false;
        std::optional<QString> registeredEmail;
        QString emailError;
        QString passwordError;
        QString confirmError;
        bool operator==(const State &) const = default;
    };

    explicit RegistrationController(QObject *parent = nullptr);

    static std::optional<QString> validateRegistrationPassword(const QString &password);
    static std::optional<QString> validateConfirmPassword(const QString &confirmation, const QString &password);
    // The line under the terms box while a document is unread; empty once both are read.
    static QString consentHintFor(bool termsOfServiceRead, bool privacyPolicyRead);

    const State &state() const { return state_; }
    bool ageConfirmed() const { return state_.ageConfirmed; }
    bool termsAccepted() const { return state_.termsAccepted; }
    bool termsOfServiceRead() const { return state_.termsOfServiceRead; }
    bool privacyPolicyRead() const { return state_.privacyPolicyRead; }
    bool termsEnabled() const { return state_.termsOfServiceRead && state_.privacyPolicyRead; }
    QString consentHint() const { return consentHintFor(state_.termsOfServiceRead, state_.privacyPolicyRead); }
    bool errorVisible() const { return state_.errorVisible; }
    QString bannerText() const;
    bool submitting() const { return state_.submitting; }
    bool busy() const;
    bool succeeded() const { return state_.succeeded; }
    QString registeredEmail() const { return state_.registeredEmail.value_or(QString()); }
    QString emailError() const { return state_.emailError; }
    QString passwordError() const { return state_.passwordError; }
    QString confirmError() const { return state_.confirmError; }
    QString termsAsset() const;
    QString privacyAsset() const;

    // False when nothing was sent: a consent box or a validator refused, or a
    // registration is already running.
    Q_INVOKABLE bool submit(
        const QString &email, const QString &password, const QString &confirmation, const QString &nickname);
    Q_INVOKABLE void toggleAge();
    // Ignored until both documents were read.
    Q_INVOKABLE void toggleTerms();
    Q_INVOKABLE void markTermsOfServiceRead();
    Q_INVOKABLE void markPrivacyPolicyRead();
    // A legal document's markdown from the application's resources; empty when it cannot be read.
    Q_INVOKABLE QString documentText(const QString &asset) const;
    // "Sign In" and "Continue to Sign In".
    Q_INVOKABLE void openSignIn();

signals:
    void changed();
    // The success view may play its entrance.
    void registered();

protected:
    void onServicesChanged(const root::ScreenServices &previous) override;

private:
    void showError(const QString &message);
    void onAuthChanged();
    void setState(State next);

    QMetaObject::Connection authConnection_;
    State state_;
};

} // namespace twk::account
