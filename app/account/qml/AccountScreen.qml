import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Account
import Tarnwick.Sessions

// The account page: nickname, e-mail and password behind the password
// re-check, the signed-in devices, the legal documents and sign-out.
FocusScope {
    id: screen
    objectName: "accountScreen"

    property string routeName
    property var routeArguments: ({})
    property string title

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    property bool editingNickname: false
    property bool editingEmail: false
    property bool editingPassword: false
    property bool _alive: true
    Component.onDestruction: _alive = false

    AccountScreenController {
        id: controller
        onElevationReset: {
            screen.editingNickname = false
            screen.editingEmail = false
            screen.editingPassword = false
        }
        // Each finished load puts the backend's values into the fields.
        onProfileLoadsChanged: {
            nicknameCard.text = controller.userName
            emailCard.text = controller.email
        }
    }

    // The change under the blocking "Saving changes" dialog; false for a
    // refusal or any error (logged).
    function runAccountChange(message, kind, value) {
        return Feedback.runWithBlockingDialog(screen, message, function() {
            return new Promise(function(resolve, reject) {
                controller.runChange(kind, value, function(ok, error) {
                    if (error && error.length > 0)
                        reject(new Error(error))
                    else
                        resolve(ok)
                })
            })
        }).then(function(ok) { return ok }, function(e) {
            controller.logSaveFailure(String(e), e && e.stack ? String(e.stack) : "")
            return false
        })
    }

    function finishChange(ok, failure, confirmByEmail) {
        if (!screen._alive)
            return false
        if (!ok)
            Feedback.showSnackBar(screen, failure)
        else if (confirmByEmail)
            confirmDialog.createObject(screen).open()
        return ok
    }

    function saveNickname() {
        return runAccountChange(qsTr("Saving your nickname..."), AccountScreenController.Nickname, nicknameCard.text)
            .then(ok => finishChange(ok, qsTr("Nickname update failed"), false))
    }
    function saveEmail() {
        return runAccountChange(qsTr("Submitting your email change..."), AccountScreenController.Email, emailCard.text)
            .then(ok => finishChange(ok, qsTr("Email update failed"), true))
    }
    function savePassword(password) {
        return runAccountChange(qsTr("Submitting your password change..."), AccountScreenController.Password, password)
            .then(ok => finishChange(ok, qsTr("Password update failed"), true))
    }
    // Leaving with a card in edit mode asks first; "Discard" leaves.
    function interceptBack() {
        if (!editingNickname && !editingEmail && !editingPassword)
            return false
        const dialog = discardDialog.createObject(screen)
        dialog.answered.connect(function(discard) {
            if (discard && screen._alive)
                RootScope.navigator.pop()
        })
        dialog.open()
        return true
    }

    Component {
        id: discardDialog
        AccountDialog {
            objectName: "discardChangesDialog"
            title: qsTr("Discard changes?")
            text: qsTr("You have unsaved changes. Leave anyway?")
            cancelLabel: qsTr("Go back")
            confirmLabel: qsTr("Discard")
            destructive: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            onClosed: destroy()
        }
    }

    function openUnlockEditingDialog() {
        const dialog = unlockDialog.createObject(screen)
        dialog.open()
        return dialog
    }

    Component {
        id: unlockDialog
        AccountDialog {
            id: unlock
            objectName: "unlockEditingDialog"
            title: qsTr("Unlock editing")
            cancelLabel: qsTr("Cancel")
            confirmLabel: qsTr("Confirm")
            closesOnConfirm: false
            closePolicy: Popup.CloseOnEscape
            property bool failed: false
            onOpened: passwordField.forceActiveFocus()
            onClosed: destroy()
            onConfirmed: {
                if (passwordField.text.length === 0) {
                    failed = true
                    return
                }
                busy = true
                controller.unlock(passwordField.text, function(ok) {
                    unlock.busy = false
                    if (ok)
                        unlock.close()
                    else
                        unlock.failed = true
                })
            }
            FormField {
                id: passwordField
                objectName: "unlockPasswordField"
                width: parent.width
                label: qsTr("Enter your password")
                icon: "lock"
                echoMode: TextInput.Password
                errorText: unlock.failed ? qsTr("Incorrect password") : ""
                onAccepted: unlock.confirm()
            }
        }
    }

    Component {
        id: confirmDialog
        AccountDialog {
            objectName: "confirmViaEmailDialog"
            title: qsTr("Confirm via email")
            text: qsTr("Your request was submitted. Please confirm this change from the email we sent you within 15 minutes.")
            confirmLabel: qsTr("Done")
            closePolicy: Popup.CloseOnEscape
            onClosed: destroy()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: screen.colors.background
    }

    HeaderBar {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: qsTr("Account")
        showsBack: true
        onBackRequested: if (!screen.interceptBack()) RootScope.navigator.pop()
    }

    Row {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // The decorative pane of the wide layout.
        Item {
            id: landing
            objectName: "illustrationPanel"
            visible: screen.width >= 900
            width: visible ? screen.width * 0.4 : 0
            height: parent.height
            IllustrationBackdrop { anchors.fill: parent }
            OrbIllustration {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -24
                width: Math.min(380, parent.width - 96)
                height: width
                opacity: formArea.opacity
                dark: Theme.isDarkMode
                accent: screen.colors.accent
            }
        }

        Item {
            id: formArea
            width: screen.width - landing.width
            height: parent.height
            opacity: 0
            property real slide: 0.03

            DecorativeBlob { color: screen.colors.accent; alignment: Qt.point(-0.6, -0.8); size: 500; glow: 0.04 }
            DecorativeBlob { color: screen.colors.accentHover; alignment: Qt.point(0.7, 0.9); size: 350; glow: 0.03 }

            ParallelAnimation {
                id: entrance
                NumberAnimation {
                    target: formArea; property: "opacity"; from: 0; to: 1; duration: Motion.entrance
                    easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutExpo
                }
                NumberAnimation {
                    target: formArea; property: "slide"; from: 0.03; to: 0; duration: Motion.entrance
                    easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutExpo
                }
            }
            Component.onCompleted: Qt.callLater(function() { if (screen._alive) entrance.restart() })

            ProgressSpinner {
                anchors.centerIn: parent
                visible: controller.loading
                width: 28
                height: 28
                accent: screen.colors.accent
            }

            ScrollView {
                id: scroll
                visible: !controller.loading
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: actions.top
                contentWidth: availableWidth

                Item {
                    width: scroll.availableWidth
                    implicitHeight: form.implicitHeight + 96

                    Column {
                        id: form
                        y: 48 + formArea.slide * height
                        width: Math.min(420, parent.width - 64)
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 0

                        Item { width: 1; height: 8 }
                        Text {
                            objectName: "accountTitle"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: controller.title
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            font: screen.styles.headline.font
                            color: screen.styles.headline.color
                        }
                        Item { width: 1; height: 32 }
                        ProfileFieldCard {
                            id: nicknameCard
                            objectName: "nicknameCard"
                            width: parent.width
                            label: qsTr("Nickname")
                            editing: screen.editingNickname
                            elevated: controller.elevated
                            saveAction: screen.saveNickname
                            onEditRequested: function(on) { screen.editingNickname = on }
                            onUnlockRequested: screen.openUnlockEditingDialog()
                        }
                        Item { width: 1; height: 14 }
                        ProfileFieldCard {
                            id: emailCard
                            objectName: "emailCard"
                            width: parent.width
                            label: qsTr("Email")
                            badgeIcon: controller.verified ? "check" : ""
                            note: controller.pendingEmail.length > 0 ? qsTr("Pending change to ") + controller.pendingEmail : ""
                            editing: screen.editingEmail
                            elevated: controller.elevated
                            saveAction: screen.saveEmail
                            onEditRequested: function(on) { screen.editingEmail = on }
                            onUnlockRequested: screen.openUnlockEditingDialog()
                        }
                        Item { width: 1; height: 14 }
                        PasswordCard {
                            objectName: "passwordCard"
                            width: parent.width
                            rules: controller
                            note: controller.pendingPwChange ? qsTr("A password change is pending confirmation.") : ""
                            editing: screen.editingPassword
                            elevated: controller.elevated
                            saveAction: screen.savePassword
                            onEditRequested: function(on) { screen.editingPassword = on }
                            onUnlockRequested: screen.openUnlockEditingDialog()
                        }
                        Item { width: 1; height: 32 }
                        Row {
                            width: parent.width
                            spacing: 16
                            Rectangle { width: (parent.width - devicesTitle.width - 32) / 2; height: 1; color: screen.colors.border; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                id: devicesTitle
                                text: qsTr("Devices")
                                font: screen.styles.label.font
                                color: screen.colors.textMuted
                            }
                            Rectangle { width: (parent.width - devicesTitle.width - 32) / 2; height: 1; color: screen.colors.border; anchors.verticalCenter: parent.verticalCenter }
                        }
                        Item { width: 1; height: 24 }
                        DeviceSessionsList {
                            objectName: "deviceSessionsList"
                            width: parent.width
                        }
                    }
                }
            }

            // "Delete account", "Legal & Licenses" and sign-out.
            Row {
                id: actions
                visible: !controller.loading
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                anchors.bottomMargin: 24
                height: 40
                spacing: 4

                TextButton {
                    objectName: "deleteAccountButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Delete account")
                    iconName: "block"
                    color: Qt.rgba(screen.colors.error.r, screen.colors.error.g, screen.colors.error.b, 0.7)
                    hoverColor: screen.colors.error
                    // No deletion request exists yet: the entry does nothing.
                }
                LegalEntryButton {
                    objectName: "legalEntryButton"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Item { width: actions.width - x - signOut.width; height: 1 }
                SecondaryButton {
                    id: signOut
                    objectName: "signOutButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("SIGN OUT")
                    onActivated: controller.signOut()
                }
            }
        }
    }

    component DecorativeBlob: GlowBlob {
        property real glow
        anchors.fill: parent
        visible: Theme.isDarkMode
        glowOpacity: glow
    }
}
