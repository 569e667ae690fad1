import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Account

// Route "/login": restores a stored login at start, else shows the sign-in form.
Item {
    id: screen

    property string routeName
    property var routeArguments: ({})
    property string title

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    readonly property string iconFamily: "MaterialIcons"
    property bool passwordHidden: true

    function submit() {
        controller.submit(emailField.text, passwordField.text)
    }

    SignInController {
        id: controller
        auth: RootScope.container.auth
        navigator: RootScope.navigator
        onFormReleased: entrance.restart()
    }

    Component.onCompleted: controller.start()

    Rectangle {
        anchors.fill: parent
        color: screen.colors.background
    }

    LoadingView {
        anchors.fill: parent
        visible: controller.loading
    }

    Row {
        anchors.fill: parent
        visible: !controller.loading

        // The landing half of the wide layout.
        Rectangle {
            id: landing
            visible: screen.width >= 900
            width: visible ? screen.width / 2 : 0
            height: parent.height
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: screen.colors.backgroundGradient.stops[0]; color: screen.colors.backgroundGradient.colors[0] }
                GradientStop { position: screen.colors.backgroundGradient.stops[1]; color: screen.colors.backgroundGradient.colors[1] }
                GradientStop { position: screen.colors.backgroundGradient.stops[2]; color: screen.colors.backgroundGradient.colors[2] }
            }

            readonly property url orbFile: "qrc:/qt/qml/Tarnwick/Look/qml/OrbIllustration.qml"

            DecorativeBlob { color: screen.colors.accent; alignment: Qt.point(-0.4, -0.6); size: 500; glow: 0.08 }
            DecorativeBlob { color: screen.colors.accentHover; alignment: Qt.point(0.5, 0.7); size: 350; glow: 0.05 }

            // The shared orb when the look module is part of the build.
            Loader {
                anchors.fill: parent
                anchors.margins: 48
                active: RootScope.hasQmlFile(landing.orbFile)
                source: active ? landing.orbFile : ""
                opacity: formArea.opacity
                onLoaded: {
                    item.dark = Qt.binding(() => Theme.isDarkMode)
                    item.accent = Qt.binding(() => screen.colors.accent)
                }
            }

            Column {
                anchors.centerIn: parent
                spacing: 12
                opacity: formArea.opacity
                visible: !RootScope.hasQmlFile(landing.orbFile)

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 180
                    height: 180
                    radius: 90
                    color: screen.colors.accentSoft
                    border.width: 1
                    border.color: screen.colors.accentBorder

                    Rectangle {
                        anchors.centerIn: parent
                        width: 96
                        height: 96
                        radius: 48
                        gradient: Gradient {
                            GradientStop { position: 0; color: screen.colors.accentGradient.colors[0] }
                            GradientStop { position: 1; color: screen.colors.accentGradient.colors[1] }
                        }
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "TARNWICK"
                    font: screen.styles.brand.font
                    color: screen.styles.brand.color
                }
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
                    target: formArea; property: "opacity"; from: 0; to: 1; duration: 600
                    easing.type: Easing.BezierSpline; easing.bezierCurve: [0.16, 1.0, 0.3, 1.0, 1, 1]
                }
                NumberAnimation {
                    target: formArea; property: "slide"; from: 0.03; to: 0; duration: 600
                    easing.type: Easing.BezierSpline; easing.bezierCurve: [0.16, 1.0, 0.3, 1.0, 1, 1]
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
                        Rectangle {
                            visible: controller.errorVisible
                            width: parent.width
                            height: bannerRow.implicitHeight + 24
                            radius: 12
                            color: screen.colors.errorSoft
                            border.width: 1
                            border.color: screen.colors.error

                            Row {
                                id: bannerRow
                                anchors.verticalCenter: parent.verticalCenter
                                x: 16
                                spacing: 10
                                Text {
                                    text: "\ue000"
                                    font.family: screen.iconFamily
                                    font.pixelSize: 18
                                    color: screen.colors.error
                                }
                                Text {
                                    text: qsTr("Invalid email or password")
                                    font: screen.styles.bodySmall.font
                                    color: screen.colors.error
                                }
                            }
                        }

                        Item { width: 1; height: 36 }
                        FormField {
                            id: emailField
                            width: parent.width
                            label: qsTr("Email address")
                            icon: "\ue0be"
                            errorText: controller.emailError
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                            onAccepted: passwordField.forceActiveFocus()
                        }
                        Item { width: 1; height: 14 }
                        FormField {
                            id: passwordField
                            width: parent.width
                            label: qsTr("Password")
                            icon: "\ue897"
                            echoMode: screen.passwordHidden ? TextInput.Password : TextInput.Normal
                            errorText: controller.passwordError
                            trailingIcon: screen.passwordHidden ? "\ue8f4" : "\ue8f5"
                            onTrailingClicked: screen.passwordHidden = !screen.passwordHidden
                            onAccepted: screen.submit()
                        }
                        Item { width: 1; height: 8 }
                        Item {
                            width: parent.width
                            height: forgot.implicitHeight
                            Text {
                                id: forgot
                                anchors.right: parent.right
                                text: qsTr("Forgot password?")
                                font: screen.styles.link.font
                                color: screen.styles.link.color
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: RootScope.navigator.pushNamed("/password-reset")
                                }
                            }
                        }

                        Item { width: 1; height: 24 }
                        Item {
                            id: signInButton
                            width: parent.width
                            height: 52
                            readonly property bool busy: controller.signingIn
                            readonly property bool lifted: signInMouse.containsMouse && !busy
                            transform: Translate { y: signInButton.lifted ? -1 : 0 }

                            Rectangle {
                                anchors.fill: parent
                                radius: 12
                                visible: !signInButton.busy
                                gradient: Gradient {
                                    orientation: Gradient.Horizontal
                                    GradientStop { position: 0; color: screen.colors.accentGradient.colors[0] }
                                    GradientStop { position: 1; color: screen.colors.accentGradient.colors[1] }
                                }
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 12
                                visible: signInButton.busy
                                color: screen.colors.surfaceRaised
                            }
                            Text {
                                anchors.centerIn: parent
                                visible: !signInButton.busy
                                text: qsTr("Sign In")
                                font.family: screen.styles.buttonLarge.family
                                font.pixelSize: screen.styles.buttonLarge.pixelSize
                                font.weight: screen.styles.buttonLarge.weight
                                font.letterSpacing: 0.3
                                color: screen.colors.background
                            }
                            BusyIndicator {
                                anchors.centerIn: parent
                                visible: signInButton.busy
                                running: visible
                                width: 20
                                height: 20
                            }
                            MouseArea {
                                id: signInMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: signInButton.busy ? Qt.WaitCursor : Qt.PointingHandCursor
                                onClicked: if (!signInButton.busy) screen.submit()
                            }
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
                        Rectangle {
                            width: parent.width
                            height: 52
                            radius: 12
                            color: createMouse.containsMouse ? screen.colors.accentSoft : "transparent"
                            border.width: 1
                            border.color: createMouse.containsMouse ? screen.colors.borderStrong : screen.colors.border
                            Behavior on color { ColorAnimation { duration: 200 } }
                            Text {
                                anchors.centerIn: parent
                                text: qsTr("Create Account")
                                font: screen.styles.buttonLarge.font
                                color: createMouse.containsMouse ? screen.colors.accent : screen.colors.textSecondary
                            }
                            MouseArea {
                                id: createMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: RootScope.navigator.replaceNamed("/register")
                            }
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

    // A soft glow behind the content, in the dark theme only (nothing in the light
    // one); drawn by the look module's blob when that module is built.
    component DecorativeBlob: Loader {
        id: blob
        property color color
        property point alignment
        property real size
        property real glow
        readonly property url blobFile: "qrc:/qt/qml/Tarnwick/Look/qml/GlowBlob.qml"
        anchors.fill: parent
        enabled: false
        active: Theme.isDarkMode && RootScope.hasQmlFile(blobFile)
        source: active ? blobFile : ""
        onLoaded: {
            item.color = Qt.binding(() => blob.color)
            item.alignment = Qt.binding(() => blob.alignment)
            item.size = Qt.binding(() => blob.size)
            item.glowOpacity = Qt.binding(() => blob.glow)
        }
    }

    // A labelled text field with a leading icon and an optional trailing action.
    component FormField: Column {
        id: field
        property alias text: input.text
        property alias echoMode: input.echoMode
        property alias inputMethodHints: input.inputMethodHints
        property string label
        property string icon
        property string trailingIcon
        property string errorText
        signal accepted()
        signal trailingClicked()
        spacing: 6

        function forceActiveFocus() { input.forceActiveFocus() }

        Text {
            text: field.label
            font: screen.styles.bodySmall.font
            color: screen.styles.bodySmall.color
        }
        TextField {
            id: input
            width: parent.width
            leftPadding: 48
            rightPadding: field.trailingIcon.length > 0 ? 48 : 16
            topPadding: 14
            bottomPadding: 14
            font: screen.styles.body.font
            color: screen.colors.textPrimary
            selectByMouse: true
            onAccepted: field.accepted()
            background: Rectangle {
                radius: 12
                color: screen.colors.surface
                border.width: 1
                border.color: field.errorText.length > 0 ? screen.colors.error
                            : input.activeFocus ? screen.colors.accentBorder : screen.colors.border
            }
            Text {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: field.icon
                font.family: screen.iconFamily
                font.pixelSize: 20
                color: screen.colors.textMuted
            }
            Text {
                visible: field.trailingIcon.length > 0
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: field.trailingIcon
                font.family: screen.iconFamily
                font.pixelSize: 20
                color: screen.colors.textMuted
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -6
                    cursorShape: Qt.PointingHandCursor
                    onClicked: field.trailingClicked()
                }
            }
        }
        Text {
            visible: field.errorText.length > 0
            text: field.errorText
            font: screen.styles.captionMuted.font
            color: screen.colors.error
        }
    }
}
