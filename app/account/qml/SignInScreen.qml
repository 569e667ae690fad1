import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Account

// The sign-in route: restores a stored login at start, else shows the sign-in
// form. Tab runs through every control in reading order; the e-mail field has
// the keyboard once the form shows, and again whenever the screen is back on top.
FocusScope {
    id: screen

    property string routeName
    property var routeArguments: ({})
    property string title

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    property bool passwordHidden: true

    function submit() {
        controller.submit(emailField.text, passwordField.text)
    }

    SignInController {
        id: controller
        onFormReleased: {
            entrance.restart()
            emailField.forceActiveFocus()
        }
    }

    Component.onCompleted: controller.start()
    // Back on top (from the password reset): the form's first field again.
    StackView.onActivated: if (!controller.loading) emailField.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: screen.colors.background
    }

    LoadingPage {
        anchors.fill: parent
        visible: controller.loading
    }

    Row {
        anchors.fill: parent
        visible: !controller.loading

        // The landing half of the wide layout.
        Item {
            id: landing
            objectName: "illustrationPanel"
            visible: screen.width >= 900
            width: visible ? screen.width / 2 : 0
            height: parent.height

            IllustrationBackdrop { anchors.fill: parent }

            OrbIllustration {
                anchors.fill: parent
                anchors.margins: 48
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

            ScrollView {
                anchors.fill: parent
                contentWidth: availableWidth

                Item {
                    width: parent.width
                    implicitHeight: Math.max(formArea.height, form.implicitHeight + 96)

                    Column {
                        id: form
                        width: Math.min(380, parent.width - 64)
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: formArea.slide * height
                        spacing: 0

                        Item { width: 1; height: 28 }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: qsTr("Welcome")
                            font: screen.styles.headline.font
                            color: screen.styles.headline.color
                        }
                        Item { width: 1; height: 6 }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: qsTr("Sign in to continue using Tarnwick")
                            font: screen.styles.body.font
                            color: screen.colors.textMuted
                        }

                        Item { width: 1; height: 24; visible: controller.errorVisible }
                        Banner {
                            objectName: "signInError"
                            visible: controller.errorVisible
                            width: parent.width
                            text: qsTr("Invalid email or password")
                        }

                        Item { width: 1; height: 36 }
                        FormField {
                            id: emailField
                            objectName: "emailField"
                            width: parent.width
                            label: qsTr("Email address")
                            icon: "email"
                            errorText: controller.emailError
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                            onAccepted: passwordField.forceActiveFocus()
                        }
                        Item { width: 1; height: 14 }
                        FormField {
                            id: passwordField
                            objectName: "passwordField"
                            width: parent.width
                            label: qsTr("Password")
                            icon: "lock"
                            echoMode: screen.passwordHidden ? TextInput.Password : TextInput.Normal
                            errorText: controller.passwordError
                            trailingIcon: screen.passwordHidden ? "visibility" : "visibilityOff"
                            trailingHint: screen.passwordHidden ? qsTr("Show password") : qsTr("Hide password")
                            trailingName: "passwordToggle"
                            onTrailingActivated: screen.passwordHidden = !screen.passwordHidden
                            onAccepted: screen.submit()
                        }
                        Item { width: 1; height: 8 }
                        Item {
                            width: parent.width
                            height: forgot.implicitHeight
                            TextButton {
                                id: forgot
                                objectName: "forgotPasswordButton"
                                anchors.right: parent.right
                                text: qsTr("Forgot password?")
                                font: screen.styles.link.font
                                color: screen.styles.link.color
                                onActivated: RootScope.navigator.pushNamed(AccountRoutes.passwordReset)
                            }
                        }

                        Item { width: 1; height: 24 }
                        PrimaryButton {
                            objectName: "signInButton"
                            width: parent.width
                            height: 52
                            radius: 12
                            shadowed: false
                            motionDuration: 0
                            busy: controller.signingIn
                            text: qsTr("Sign In")
                            font: Qt.font({ family: screen.styles.buttonLarge.family,
                                            pixelSize: screen.styles.buttonLarge.pixelSize,
                                            weight: screen.styles.buttonLarge.weight,
                                            letterSpacing: 0.3 })
                            onActivated: screen.submit()
                        }

                        Item { width: 1; height: 32 }
                        Row {
                            width: parent.width
                            spacing: 16
                            Rectangle { width: (parent.width - newHere.width - 32) / 2; height: 1; anchors.verticalCenter: parent.verticalCenter; color: screen.colors.border }
                            Text {
                                id: newHere
                                text: qsTr("New here?")
                                font: screen.styles.caption.font
                                color: screen.colors.textMuted
                            }
                            Rectangle { width: (parent.width - newHere.width - 32) / 2; height: 1; anchors.verticalCenter: parent.verticalCenter; color: screen.colors.border }
                        }

                        Item { width: 1; height: 32 }
                        SecondaryButton {
                            objectName: "createAccountButton"
                            width: parent.width
                            height: 52
                            text: qsTr("Create Account")
                            font: screen.styles.buttonLarge.font
                            onActivated: RootScope.navigator.replaceNamed(AccountRoutes.registration)
                        }
                        Item { width: 1; height: 20 }
                        LegalEntryButton {
                            objectName: "legalEntryButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                        }
                    }
                }
            }
        }
    }

    // A soft glow behind the content, in the dark theme only (nothing in the light one).
    component DecorativeBlob: GlowBlob {
        property real glow
        anchors.fill: parent
        visible: Theme.isDarkMode
        glowOpacity: glow
    }
}
