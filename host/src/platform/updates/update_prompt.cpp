/*
 * Shows the progress and result of update checks in a small QML window and starts the install from
 * its button. Every change goes through setState(), which stores the state, emits the change
 * signal and creates, shows or hides the window. Finished checks arrive through the updater's
 * signal, and the window's buttons call back into install() and dismiss().
 */
#include "platform/updates/update_prompt.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace twk::host::updates {

namespace {

// Kept inline: one small window with no assets of its own.
constexpr char kWindowQml[] = R"(
import QtQuick
import QtQuick.Window
Window {
    title: "Software Update"
    width: 420; height: 170; color: "#1f2430"
    Column {
        anchors.fill: parent; anchors.margins: 20; spacing: 10
        Text { text: prompt.title; color: "white"; font.pixelSize: 18; font.bold: true }
        Text { text: prompt.message; color: "#d0d4dc"; wrapMode: Text.Wrap; width: parent.width }
        Row {
            spacing: 12
            Rectangle {
                visible: prompt.canInstall; width: 150; height: 32; radius: 6; color: "#3b82f6"
                Text { anchors.centerIn: parent; text: "Install Update"; color: "white" }
                MouseArea { anchors.fill: parent; onClicked: prompt.install() }
            }
            Rectangle {
                width: 100; height: 32; radius: 6; color: "#3a4050"
                Text { anchors.centerIn: parent; text: prompt.canInstall ? "Later" : "Close"; color: "white" }
                MouseArea { anchors.fill: parent; onClicked: prompt.dismiss() }
            }
        }
    }
}
)";

} // namespace

UpdatePrompt::UpdatePrompt(AppcastUpdater *updater, bool showWindow, QObject *parent)
    : QObject(parent)
    , updater_(updater)
    , showWindow_(showWindow)
{
    connect(updater_, &AppcastUpdater::checkFinished, this, &UpdatePrompt::onCheckFinished);
}

UpdatePrompt::~UpdatePrompt()
{
    // The window has no parent to delete it. It goes before the engine, a child of this object,
    // which is destroyed only afterwards.
    delete window_;
}

void UpdatePrompt::setState(State s)
{
    // Stored before the window is created, so that its bindings read the new state from the start.
    state_ = std::move(s);
    emit changed();
    if (!showWindow_)
        return;
    if (state_.visible && !window_) {
        if (!engine_) {
            engine_ = new QQmlEngine(this);
            // The QML text refers to this object as "prompt", so the name must be set before the
            // component is created.
            engine_->rootContext()->setContextProperty(QStringLiteral("prompt"), this);
        }
        QQmlComponent component(engine_);
        component.setData(QByteArray(kWindowQml), QUrl(QStringLiteral("qrc:/twk-host/UpdatePrompt.qml")));
        window_ = qobject_cast<QQuickWindow *>(component.create());
        // window_ stays null on failure, so the next visible state tries again with the same
        // engine.
        if (!window_)
            qWarning("[Updater] The update window could not be created: %s", qPrintable(component.errorString()));
    }
    if (window_)
        window_->setVisible(state_.visible);
}

void UpdatePrompt::checking()
{
    // The values are visible, title, message, canInstall and busy, in that order. Closing the
    // window now does not stop the check: a user-visible result opens it again.
    setState(
        {true, QStringLiteral("Checking for updates"), QStringLiteral("Looking for a newer Tarnwick…"), false, true});
}

void UpdatePrompt::onCheckFinished(
    AppcastUpdater::CheckKind kind, AppcastUpdater::Outcome outcome, const QString &message)
{
    using Kind = AppcastUpdater::CheckKind;
    using Outcome = AppcastUpdater::Outcome;
    // Silent checks only report; a background check speaks only when it found something.
    if (kind == Kind::Information || (kind == Kind::Background && outcome != Outcome::UpdateFound))
        return;
    switch (outcome) {
    case Outcome::UpdateFound:
        setState({true, QStringLiteral("A new version is available"),
            QStringLiteral("Tarnwick %1 is ready to install.").arg(message), true, false});
        break;
    case Outcome::NoUpdate:
        setState({true, QStringLiteral("You're up to date"), message, false, false});
        break;
    case Outcome::Aborted:
        setState({true, QStringLiteral("Update failed"), message, false, false});
        break;
    }
}

void UpdatePrompt::install()
{
    // Only the UpdateFound state sets canInstall, so after an install, failed or not, another
    // check has to find an update before the button works again.
    if (!state_.canInstall || state_.busy)
        return;
    setState({true, QStringLiteral("Installing update"), QStringLiteral("Installing…"), false, true});
    const auto result = updater_->installReadyUpdate();
    setState({true, result.installed ? QStringLiteral("Update installed") : QStringLiteral("Update failed"),
        result.message, false, false});
}

void UpdatePrompt::dismiss()
{
    // Hides the window but keeps it for the next visible state; the updater's verified archive is
    // not touched.
    setState({});
}

} // namespace twk::host::updates
