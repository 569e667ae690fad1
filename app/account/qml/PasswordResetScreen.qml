import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Account

// Resetting a forgotten password, pushed above the sign-in screen: the
// e-mail step sends a one-time code, the code step takes the six characters
// and the new password, and the last step confirms. Every way out ("Back to
// Login", the back button, the success view) returns to the sign-in form.
FocusScope {
    id: screen

    property string routeName
    property var routeArguments: ({})
    property string title

    property bool newPasswordHidden: true
    property bool repeatPasswordHidden: true

    PasswordResetController {
        id: controller
    }

    Component.onCompleted: {
        pageEntrance.start()
        emailField.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
        clip: true
        GlowBlob { anchors.fill: parent; color: Theme.colors.accent; size: 300; alignment: Qt.point(1.1, -1.1); glowOpacity: 0.04 }
        GlowBlob { anchors.fill: parent; color: Theme.colors.accent; size: 400; alignment: Qt.point(-1.1, 1.1); glowOpacity: 0.02 }
    }

    // The card may rise beside the top bar, where the bar holds nothing but
    // its back button: a tall code step then still fits a 900 px window.
    readonly property real cardTop: (width - card.width) / 2 >= 72 ? 12 : topBar.height

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        Item {
            width: scroll.availableWidth
            implicitHeight: Math.max(screen.height, card.height + screen.cardTop + 12)

            Rectangle {
                id: card
                objectName: "resetCard"
                width: Math.min(480, parent.width - 48)
                height: stepHeight + 72
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(screen.cardTop, (parent.height - height) / 2)
                radius: 16
                color: Theme.colors.surface
                border.width: 1
                border.color: Theme.colors.border
                opacity: 0
                clip: true

                readonly property real stepHeight: controller.step === PasswordResetController.EmailForm ? emailStep.implicitHeight
                                                 : controller.step === PasswordResetController.TokenEntry ? codeStep.implicitHeight
                                                 : doneStep.implicitHeight

                // The e-mail step.
                StepView {
                    id: emailStep
                    objectName: "forgotPasswordForm"
                    shown: controller.step === PasswordResetController.EmailForm

                    IconBadge { icon: "lock" }
                    Item { width: 1; height: 32 }
                    Heading { text: qsTr("Forgot Password?") }
                    Item { width: 1; height: 12 }
                    Paragraph { text: qsTr("No worries! Enter your email address and we'll send you a one-time code to reset your password.") }
                    Item { width: 1; height: 36 }
                    FormField {
                        id: emailField
                        objectName: "resetEmailField"
                        width: parent.width
                        label: qsTr("Email")
                        icon: "email"
                        input.placeholderText: qsTr("you@example.com")
                        errorText: controller.emailError
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        onAccepted: controller.sendResetCode(text)
                    }
                    Item { width: 1; height: 16; visible: emailBanner.visible }
                    AuthErrorBanner {
                        id: emailBanner
                        objectName: "resetEmailError"
                        width: parent.width
                        visible: controller.errorMessage.length > 0
                        text: controller.errorMessage
                    }
                    Item { width: 1; height: 28 }
                    AuthPrimaryButton {
                        objectName: "sendResetCodeButton"
                        text: qsTr("Send Reset Code")
                        loading: controller.sending
                        onActivated: controller.sendResetCode(emailField.text)
                    }
                    Item { width: 1; height: 24 }
                    BackToLoginLink { objectName: "backToLoginLink"; onActivated: controller.close() }
                }

                // The code step.
                StepView {
                    id: codeStep
                    objectName: "resetCodeEntry"
                    shown: controller.step === PasswordResetController.TokenEntry

                    IconBadge { icon: "email"; badgeSize: 56; iconSize: 28 }
                    Item { width: 1; height: 24 }
                    Heading { text: qsTr("Check Your Email") }
                    Item { width: 1; height: 8 }
                    Paragraph { text: qsTr("We've sent a 6-character code to") }
                    Item { width: 1; height: 4 }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideMiddle
                        text: controller.email
                        font.family: Theme.textStyles.body.family
                        font.pixelSize: Theme.textStyles.body.pixelSize
                        font.weight: 600
                        color: Theme.colors.textPrimary
                    }
                    Item { width: 1; height: 24 }
                    ResetCodeInput {
                        id: codeInput
                        objectName: "resetCodeInput"
                        anchors.horizontalCenter: parent.horizontalCenter
                        controller: controller
                    }
                    Item { width: 1; height: 10 }
                    Rectangle {
                        objectName: "codeInfoBox"
                        width: parent.width
                        height: infoRow.implicitHeight + 24
                        radius: 12
                        color: Theme.colors.accentSoft
                        border.width: 1
                        border.color: Theme.colors.accentBorder
                        Row {
                            id: infoRow
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 24
                            spacing: 10
                            Icon { id: infoIcon; name: "info"; size: 20; color: Theme.colors.accent }
                            Text {
                                width: parent.width - infoIcon.width - 10
                                wrapMode: Text.Wrap
                                lineHeight: 1.4
                                text: qsTr("The code expires in 15 minutes. Check your spam folder if you don't see it.")
                                font: Theme.textStyles.bodySmall.font
                                color: Theme.colors.textSecondary
                            }
                        }
                    }

                    // The new password, revealed once the code is complete.
                    Column {
                        id: newPasswordForm
                        objectName: "newPasswordForm"
                        width: parent.width
                        enabled: controller.revealed
                        opacity: 0
                        // It takes its room as it fades in, so no gap is held open before.
                        height: implicitHeight * opacity
                        clip: opacity < 1
                        property real slide: 0.15
                        transform: Translate { y: newPasswordForm.slide * newPasswordForm.height }

                        Item { width: 1; height: 20 }
                        Rectangle { width: parent.width; height: 1; color: Theme.colors.border }
                        Item { width: 1; height: 20 }
                        Heading { text: qsTr("Set New Password"); font: Theme.textStyles.title.font }
                        Item { width: 1; height: 16 }
                        FormField {
                            id: newPasswordField
                            objectName: "newPasswordField"
                            width: parent.width
                            label: qsTr("New Password")
                            icon: "lock"
                            input.placeholderText: qsTr("Uppercase, lowercase, digit, special")
                            text: controller.newPassword
                            onTextChanged: controller.setNewPassword(text)
                            echoMode: screen.newPasswordHidden ? TextInput.Password : TextInput.Normal
                            trailingIcon: screen.newPasswordHidden ? "visibility" : "visibilityOff"
                            trailingHint: screen.newPasswordHidden ? qsTr("Show password") : qsTr("Hide password")
                            trailingName: "newPasswordToggle"
                            onTrailingActivated: screen.newPasswordHidden = !screen.newPasswordHidden
                            onAccepted: repeatPasswordField.forceActiveFocus()
                        }
                        Item { width: 1; height: 12 }
                        FormField {
                            id: repeatPasswordField
                            objectName: "repeatPasswordField"
                            width: parent.width
                            label: qsTr("Repeat Password")
                            icon: "lock"
                            input.placeholderText: qsTr("Confirm your new password")
                            text: controller.repeatPassword
                            onTextChanged: controller.setRepeatPassword(text)
                            echoMode: screen.repeatPasswordHidden ? TextInput.Password : TextInput.Normal
                            trailingIcon: screen.repeatPasswordHidden ? "visibility" : "visibilityOff"
                            trailingHint: screen.repeatPasswordHidden ? qsTr("Show password") : qsTr("Hide password")
                            trailingName: "repeatPasswordToggle"
                            onTrailingActivated: screen.repeatPasswordHidden = !screen.repeatPasswordHidden
                            onAccepted: controller.submitNewPassword()
                        }
                        // Two columns, read down, with "Passwords match" in the free sixth
                        // place: the list stays short enough for the card to fit.
                        Grid {
                            id: rules
                            readonly property bool rulesShown: controller.newPassword.length > 0
                            readonly property bool matchShown: controller.repeatPassword.length > 0 && !controller.passwordsMatch
                            readonly property real cell: (width - columnSpacing) / 2
                            width: parent.width
                            visible: rulesShown || matchShown
                            topPadding: 12
                            rows: 3
                            flow: Grid.TopToBottom
                            rowSpacing: 6
                            columnSpacing: 24
                            PasswordRuleRow { objectName: "passwordRules"; visible: rules.rulesShown; width: rules.cell; label: qsTr("8+ characters"); met: controller.longEnough }
                            PasswordRuleRow { visible: rules.rulesShown; width: rules.cell; label: qsTr("Uppercase letter"); met: controller.hasUpper }
                            PasswordRuleRow { visible: rules.rulesShown; width: rules.cell; label: qsTr("Lowercase letter"); met: controller.hasLower }
                            PasswordRuleRow { visible: rules.rulesShown; width: rules.cell; label: qsTr("Digit"); met: controller.hasDigit }
                            PasswordRuleRow { visible: rules.rulesShown; width: rules.cell; label: qsTr("Special character"); met: controller.hasSpecial }
                            PasswordRuleRow {
                                objectName: "passwordsMatchRule"
                                visible: rules.matchShown
                                width: rules.cell
                                label: qsTr("Passwords match")
                                met: false
                            }
                        }
                        Item { width: 1; height: 16 }
                        AuthPrimaryButton {
                            objectName: "updatePasswordButton"
                            text: qsTr("Update Password")
                            loading: controller.updating
                            active: controller.canUpdate
                            onActivated: controller.submitNewPassword()
                        }
                    }

                    Item { width: 1; height: 12; visible: codeBanner.visible }
                    AuthErrorBanner {
                        id: codeBanner
                        objectName: "resetCodeError"
                        width: parent.width
                        visible: controller.errorMessage.length > 0
                        text: controller.errorMessage
                    }
                    Item { width: 1; height: 16 }
                    T.AbstractButton {
                        id: resend
                        objectName: "resendCodeButton"
                        width: parent.width
                        height: 46
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        onClicked: controller.resendCode()
                        Keys.onReturnPressed: controller.resendCode()
                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            color: "transparent"
                            border.width: 1.5
                            border.color: resend.hovered ? Theme.colors.accent : Theme.colors.borderStrong
                            Behavior on border.color { ColorAnimation { duration: Motion.normal } }
                        }
                        Text {
                            anchors.centerIn: parent
                            text: qsTr("Resend Code")
                            font: Theme.textStyles.button.font
                            color: Theme.colors.accent
                        }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        FocusRing { controlRadius: 12; shown: resend.visualFocus }
                    }
                    Item { width: 1; height: 10 }
                    BackToLoginLink { objectName: "codeBackToLoginLink"; onActivated: controller.close() }
                }

                // The last step.
                StepView {
                    id: doneStep
                    objectName: "passwordResetDone"
                    shown: controller.step === PasswordResetController.Success

                    AccentBox {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 72
                        height: 72
                        radius: 12
                        Icon { anchors.centerIn: parent; name: "check"; size: 38; color: Theme.colors.background }
                    }
                    Item { width: 1; height: 32 }
                    Heading { text: qsTr("Password Reset Successful") }
                    Item { width: 1; height: 12 }
                    Paragraph { text: qsTr("Your password has been updated. You can now log in with your new password.") }
                    Item { width: 1; height: 36 }
                    AuthPrimaryButton {
                        objectName: "doneBackToLoginButton"
                        text: qsTr("Back to Login")
                        onActivated: controller.close()
                    }
                }
            }
        }
    }

    // The transparent top bar with the back button.
    Item {
        id: topBar
        width: parent.width
        height: 64
        IconButton {
            objectName: "authBackButton"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: 10
            iconName: "arrowBack"
            iconSize: 20
            hoverFill: Qt.rgba(Theme.colors.textPrimary.r, Theme.colors.textPrimary.g, Theme.colors.textPrimary.b, 0.08)
            hint: qsTr("Back to Login")
            onActivated: controller.close()
        }
    }

    NumberAnimation {
        id: pageEntrance
        target: card; property: "opacity"; from: 0; to: 1; duration: Motion.entrance
        easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOut
    }

    ParallelAnimation {
        id: reveal
        NumberAnimation { target: newPasswordForm; property: "opacity"; from: 0; to: 1; duration: 500; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOut }
        NumberAnimation { target: newPasswordForm; property: "slide"; from: 0.15; to: 0; duration: 500; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutCubic }
    }

    Connections {
        target: controller
        function onChanged() {
            if (controller.revealed && newPasswordForm.opacity === 0 && !reveal.running)
                reveal.start()
            else if (!controller.revealed && newPasswordForm.opacity > 0) {
                reveal.stop()
                newPasswordForm.opacity = 0
                newPasswordForm.slide = 0.15
            }
        }
    }

    // One step's column: it fades in and slides up from 5 % of its height
    // when it becomes the step shown, and out when another takes its place.
    component StepView: Column {
        id: view
        property bool shown: false
        property real slide: shown ? 0 : 0.05
        x: 44
        y: 36 + slide * height
        width: parent ? parent.width - 88 : 0
        opacity: shown ? 1 : 0
        visible: opacity > 0
        enabled: shown
        Behavior on opacity { NumberAnimation { duration: 400; easing.type: Easing.BezierSpline; easing.bezierCurve: view.shown ? Motion.easeOut : Motion.easeIn } }
        Behavior on slide { NumberAnimation { duration: 400; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOut } }
    }

    component IconBadge: AccentBox {
        property string icon
        property real badgeSize: 64
        property real iconSize: 30
        anchors.horizontalCenter: parent.horizontalCenter
        width: badgeSize
        height: badgeSize
        radius: 16
        Icon { anchors.centerIn: parent; name: parent.icon; size: parent.iconSize; color: Theme.colors.background }
    }

    component Heading: Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font: Theme.textStyles.headline.font
        color: Theme.colors.textPrimary
    }

    component Paragraph: Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        lineHeight: 1.5
        font: Theme.textStyles.body.font
        color: Theme.colors.textMuted
    }

    // The step's main action; inactive while `active` is false, a spinner while `loading`.
    component AuthPrimaryButton: T.AbstractButton {
        id: button
        property bool loading: false
        property bool active: true
        readonly property bool live: active && !loading
        signal activated()
        width: parent ? parent.width : 200
        height: 46
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        onClicked: if (live) activated()
        Keys.onReturnPressed: if (live) activated()
        Keys.onEnterPressed: if (live) activated()
        AccentBox {
            anchors.fill: parent
            radius: 12
            visible: button.live
            shadowed: button.hovered
            raised: button.hovered
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            visible: !button.live
            color: Qt.rgba(Theme.colors.textMuted.r, Theme.colors.textMuted.g, Theme.colors.textMuted.b, 0.15)
        }
        Text {
            anchors.centerIn: parent
            visible: !button.loading
            text: button.text
            font: Theme.textStyles.button.font
            color: button.live ? Theme.colors.background : Theme.colors.textMuted
            Behavior on color { ColorAnimation { duration: Motion.normal } }
        }
        ProgressSpinner {
            anchors.centerIn: parent
            visible: button.loading
            width: 20
            height: 20
            strokeWidth: 2.5
            accent: Theme.colors.background
        }
        HoverHandler { cursorShape: button.live ? Qt.PointingHandCursor : Qt.ArrowCursor }
        FocusRing { controlRadius: 12; shown: button.visualFocus }
    }

    component BackToLoginLink: T.AbstractButton {
        id: link
        signal activated()
        anchors.horizontalCenter: parent.horizontalCenter
        implicitWidth: linkRow.implicitWidth + 32
        implicitHeight: linkRow.implicitHeight + 16
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        readonly property color tint: hovered ? Theme.colors.textPrimary : Theme.colors.textMuted
        onClicked: activated()
        Keys.onReturnPressed: activated()
        Row {
            id: linkRow
            anchors.centerIn: parent
            spacing: 6
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "arrowBack"; size: 16; color: link.tint }
            Text { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Back to Login"); font: Theme.textStyles.button.font; color: link.tint }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        FocusRing { controlRadius: 8; shown: link.visualFocus }
    }

    component PasswordRuleRow: Row {
        property string label
        property bool met: false
        readonly property color tint: met ? Theme.colors.accent : Theme.colors.textMuted
        spacing: 8
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: parent.met ? "checkCircle" : "checkCircleOutline"
            size: 14
            color: parent.tint
            Behavior on color { ColorAnimation { duration: Motion.normal } }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: parent.label
            font: Theme.textStyles.caption.font
            color: parent.tint
            Behavior on color { ColorAnimation { duration: Motion.normal } }
        }
    }
}
