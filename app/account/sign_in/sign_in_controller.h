#pragma once

#include "root/screen_controller.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace twk::account {

// The sign-in screen's logic: the start-up check that restores a stored login,
// submitting the form, and following the sign-in state. The screen's QML only
// lays out and animates. The sign-in state and the navigator come from the
// root scope (ScreenController).
class SignInController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool errorVisible READ errorVisible NOTIFY changed)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
public:
    struct State {
        bool loading = true;
        bool errorVisible = false;
        QString emailError;
        QString passwordError;
        bool operator==(const State &) const = default;
    };

    // What follows a restored login (`atStartup`) or a sign-in: the
    // live-session resume. Without one the screen goes to the home route.
    using ResumeHook = std::function<void(SignInController &, const QString &token, bool atStartup)>;
    using LaunchUpdateCheckHook = std::function<void()>;

    // The hooks every sign-in screen starts with; App's entry installs them.
    static void setDefaultHooks(ResumeHook resume, LaunchUpdateCheckHook launchUpdateCheck);

    explicit SignInController(QObject *parent = nullptr);

    static std::optional<QString> validateLoginEmail(const QString &email);
    static std::optional<QString> validateSignInPassword(const QString &password);

    const State &state() const { return state_; }
    bool loading() const { return state_.loading; }
    bool errorVisible() const { return state_.errorVisible; }
    bool signingIn() const;
    QString emailError() const { return state_.emailError; }
    QString passwordError() const { return state_.passwordError; }

    void setResumeHook(ResumeHook hook) { resume_ = std::move(hook); }
    void setLaunchUpdateCheckHook(LaunchUpdateCheckHook hook) { launchUpdateCheck_ = std::move(hook); }

    // Runs the start-up check after the current call returns.
    Q_INVOKABLE void start();
    // False when a validator refused the form (its message is in the state).
    Q_INVOKABLE bool submit(const QString &email, const QString &password);
    // Leaves the sign-in screen for the home route (the resume's fallback).
    void openMain();

signals:
    void changed();
    // The form may fade in; the screen plays its entrance animation.
    void formReleased();

protected:
    void onServicesChanged(const root::ScreenServices &previous) override;

private:
    void startupCheck();
    void onAuthChanged();
    void resumeWith(const QString &token, bool atStartup);
    void setState(State next);

    QMetaObject::Connection authConnection_;
    State state_;
    bool startupCheckRunning_ = false;
    bool started_ = false;
    ResumeHook resume_;
    LaunchUpdateCheckHook launchUpdateCheck_;
};

} // namespace twk::account
