import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Account

// The registration route: e-mail, optional nickname and password twice, the
// age and terms consent (the terms only once both documents were read to
// their end), then a success view that asks to confirm the address and leads
// back to the sign-in screen. Nobody is signed in by registering.
FocusScope {
    id: screen

    property string routeName
    property var routeArguments: ({})
    property string title

    property bool passwordHidden: true
    property bool confirmHidden: true

    function submit() {
        controller.submit(emailField.text, passwordField.text, confirmField.text, nicknameField.text)
    }

    // Opens a legal document in the read-to-accept viewer; `onRead` runs once
    // the reader accepts it. Closing the viewer changes nothing.
    function openDocumentForReading(asset, documentTitle, onRead) {
        const text = controller.documentText(asset)
        reader.title = documentTitle
        reader.text = text
        reader.acceptAction = function() {
            onRead()
            reader.close()
        }
        reader.open()
    }

    RegistrationController {
        id: controller
        onRegistered: successEntrance.restart()
    }

    Component.onCompleted: {
        heroEntrance.start()
        formEntrance.start()
        emailField.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Row {
        anchors.fill: parent

        // The hero half of the wide layout.
        Rectangle {
            id: hero
            objectName: "welcomeHeroPanel"
            visible: screen.width >= 900
            width: visible ? screen.width * 44 / 100 : 0
            height: parent.height
            clip: true
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: Theme.colors.backgroundGradient.stops[0]; color: Theme.colors.backgroundGradient.colors[0] }
                GradientStop { position: Theme.colors.backgroundGradient.stops[1]; color: Theme.colors.backgroundGradient.colors[1] }
                GradientStop { position: Theme.colors.backgroundGradient.stops[2]; color: Theme.colors.backgroundGradient.colors[2] }
            }

            PositionedGlowBlob { color: Theme.colors.accent; size: 300; offsetX: -80; offsetY: -100; glow: 0.08 }
            PositionedGlowBlob { color: Theme.colors.accentHover; size: 200; offsetX: 400; offsetY: 250; glow: 0.06 }

            Column {
                x: 48
                y: 48
                width: parent.width - 96
                anchors.verticalCenter: parent.verticalCenter

                Row {
                    id: brand
                    spacing: 14
                    opacity: 0
                    AccentBox {
                        width: 44
                        height: 44
                        radius: 12
                        Icon { anchors.centerIn: parent; name: "bolt"; size: 22; color: Theme.colors.background }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("TARNWICK")
                        font: Theme.textStyles.brand.font
                        color: Theme.textStyles.brand.color
                    }
                }
                Item { width: 1; height: 32 }
                Column {
                    id: tagGroup
                    property real slide: 0.12
                    opacity: 0
                    transform: Translate { y: tagGroup.slide * tagGroup.height }
                    spacing: 12
                    Text {
                        text: qsTr("Take back\nyour attention")
                        font: Theme.textStyles.display.font
                        color: Theme.textStyles.display.color
                    }
                    Text {
                        width: Math.min(340, hero.width - 96)
                        wrapMode: Text.Wrap
                        text: qsTr("In an age of endless content, focus on what truly matters. AI-powered filtering that understands your intent.")
                        font: Theme.textStyles.body.font
                        color: Theme.colors.textSecondary
                    }
                }
                Item { width: 1; height: 40 }
                WelcomeFeatureRow {
                    id: privacyRow
                    icon: "privacy"
                    heading: qsTr("Privacy first")
                    subtitle: qsTr("We never sell or share your personal data")
                }
                WelcomeFeatureRow {
                    id: instantRow
                    icon: "bolt"
                    heading: qsTr("Works instantly")
                    subtitle: qsTr("Set your intent and go. No configuration needed")
                }
            }
        }

        Item {
            id: formArea
            width: screen.width - hero.width
            height: parent.height
            clip: true

            PositionedGlowBlob {
                visible: !controller.succeeded
                color: Theme.colors.accent; size: 400; offsetX: 80; offsetY: 300; glow: 0.04
            }

            // The form.
            ScrollView {
                id: formScroll
                anchors.fill: parent
                visible: !controller.succeeded
                contentWidth: availableWidth
                opacity: 0
                property real slide: 0.03

                Item {
                    width: formScroll.availableWidth
                    implicitHeight: Math.max(formArea.height, form.implicitHeight + 96)

                    Column {
                        id: form
                        width: Math.min(420, parent.width - 112)
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: formScroll.slide * height

                        Text {
                            text: qsTr("Create Account")
                            font: Theme.textStyles.headline.font
                            color: Theme.textStyles.headline.color
                        }
                        Item { width: 1; height: 6 }
                        Text {
                            text: qsTr("Fill in your details to get started")
                            font: Theme.textStyles.body.font
                            color: Theme.colors.textMuted
                        }

                        Item { width: 1; height: 24; visible: controller.errorVisible }
                        AuthErrorBanner {
                            objectName: "registrationError"
                            visible: controller.errorVisible
                            width: parent.width
                            text: controller.bannerText
                            horizontalPadding: 16
                            verticalPadding: 12
                            iconSize: 18
                            color: Theme.colors.errorSoft
                            border.color: Theme.colors.errorBorder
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
                            onAccepted: nicknameField.forceActiveFocus()
                        }
                        Item { width: 1; height: 14 }
                        FormField {
                            id: nicknameField
                            objectName: "nicknameField"
                            width: parent.width
                            label: qsTr("Nickname (Optional)")
                            icon: "account"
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
                            onAccepted: confirmField.forceActiveFocus()
                        }
                        Item { width: 1; height: 14 }
                        FormField {
                            id: confirmField
                            objectName: "confirmField"
                            width: parent.width
                            label: qsTr("Confirm password")
                            icon: "lock"
                            echoMode: screen.confirmHidden ? TextInput.Password : TextInput.Normal
                            errorText: controller.confirmError
                            trailingIcon: screen.confirmHidden ? "visibility" : "visibilityOff"
                            trailingHint: screen.confirmHidden ? qsTr("Show password") : qsTr("Hide password")
                            trailingName: "confirmToggle"
                            onTrailingActivated: screen.confirmHidden = !screen.confirmHidden
                            onAccepted: screen.submit()
                        }

                        Item { width: 1; height: 24 }
                        ConsentCheckboxTile {
                            objectName: "ageTile"
                            width: parent.width
                            ticked: controller.ageConfirmed
                            error: controller.errorVisible && !controller.ageConfirmed
                            onToggled: controller.toggleAge()
                            Text {
                                width: parent.width
                                wrapMode: Text.Wrap
                                text: qsTr("I confirm that I am at least 18 years old")
                                font: Theme.textStyles.bodySmall.font
                                color: Theme.colors.textSecondary
                            }
                        }
                        Item { width: 1; height: 12 }
                        ConsentCheckboxTile {
                            objectName: "termsTile"
                            width: parent.width
                            active: controller.termsEnabled
                            ticked: controller.termsAccepted
                            error: controller.errorVisible && !controller.termsAccepted
                            onToggled: controller.toggleTerms()
                            Flow {
                                width: parent.width
                                spacing: 0
                                Text {
                                    text: qsTr("I have read and agree to the ")
                                    font: Theme.textStyles.bodySmall.font
                                    color: Theme.colors.textSecondary
                                }
                                LegalDocumentLink {
                                    objectName: "termsLink"
                                    text: qsTr("Terms of Service")
                                    read: controller.termsOfServiceRead
                                    onActivated: screen.openDocumentForReading(controller.termsAsset, qsTr("Terms of Service"),
                                                                               () => controller.markTermsOfServiceRead())
                                }
                                Text {
                                    text: qsTr(" and ")
                                    font: Theme.textStyles.bodySmall.font
                                    color: Theme.colors.textSecondary
                                }
                                LegalDocumentLink {
                                    objectName: "privacyLink"
                                    text: qsTr("Privacy Policy")
                                    read: controller.privacyPolicyRead
                                    onActivated: screen.openDocumentForReading(controller.privacyAsset, qsTr("Privacy Policy"),
                                                                               () => controller.markPrivacyPolicyRead())
                                }
                            }
                        }
                        Item { width: 1; height: 8; visible: hint.visible }
                        Row {
                            id: hint
                            objectName: "consentHint"
                            visible: controller.consentHint.length > 0
                            spacing: 6
                            opacity: 0.7
                            Icon { anchors.verticalCenter: parent.verticalCenter; name: "info"; size: 13; color: Theme.colors.textMuted }
                            Text {
                                text: controller.consentHint
                                font: Theme.textStyles.caption.font
                                color: Theme.colors.textMuted
                            }
                        }

                        Item { width: 1; height: 32 }
                        PrimaryButton {
                            objectName: "createAccountButton"
                            width: parent.width
                            height: 52
                            radius: 12
                            shadowed: false
                            busy: controller.busy
                            text: qsTr("Create Account")
                            font: Theme.textStyles.buttonLarge.font
                            onActivated: screen.submit()
                        }

                        Item { width: 1; height: 24 }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Already have an account? ")
                                font: Theme.textStyles.body.font
                                color: Theme.colors.textMuted
                            }
                            TextButton {
                                objectName: "signInLink"
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Sign In")
                                onActivated: controller.openSignIn()
                            }
                        }
                    }
                }
            }

            // What follows a registration.
            Item {
                id: success
                objectName: "registrationSuccessView"
                anchors.fill: parent
                visible: controller.succeeded

                PositionedGlowBlob { color: Theme.colors.accent; size: 500; offsetX: 40; offsetY: 150; glow: 0.06 }
                PositionedGlowBlob { color: Theme.colors.accentHover; size: 300; offsetX: 350; offsetY: -50; glow: 0.04 }

                ScrollView {
                    id: successScroll
                    anchors.fill: parent
                    contentWidth: availableWidth

                    Item {
                        width: successScroll.availableWidth
                        implicitHeight: Math.max(success.height, successColumn.implicitHeight + 96)

                        Column {
                            id: successColumn
                            width: Math.min(420, parent.width - 112)
                            anchors.centerIn: parent

                            AccentBox {
                                id: badge
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 80
                                height: 80
                                radius: 40
                                opacity: 0
                                scale: 0.6
                                Icon { anchors.centerIn: parent; name: "check"; size: 40; color: Theme.colors.background }
                            }
                            Item { width: 1; height: 32 }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: qsTr("You're all set!")
                                font: Theme.textStyles.headline.font
                                color: Theme.textStyles.headline.color
                            }
                            Item { width: 1; height: 12 }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: qsTr("Your account has been created successfully.")
                                font: Theme.textStyles.body.font
                                color: Theme.colors.textMuted
                            }
                            Item { width: 1; height: 32 }
                            Rectangle {
                                width: parent.width
                                height: card.implicitHeight + 40
                                radius: 14
                                color: Theme.colors.surface
                                border.width: 1
                                border.color: Theme.colors.border

                                Column {
                                    id: card
                                    x: 20
                                    y: 20
                                    width: parent.width - 40
                                    Row {
                                        spacing: 14
                                        Rectangle {
                                            width: 40
                                            height: 40
                                            radius: 10
                                            color: Theme.colors.accentSoft
                                            Icon { anchors.centerIn: parent; name: "email"; size: 20; color: Theme.colors.accent }
                                        }
                                        Column {
                                            anchors.verticalCenter: parent.verticalCenter
                                            spacing: 4
                                            Text {
                                                text: qsTr("Confirm your email")
                                                font: Theme.textStyles.title.font
                                                color: Theme.textStyles.title.color
                                            }
                                            Text {
                                                text: qsTr("We've sent a confirmation link to:")
                                                font: Theme.textStyles.bodySmall.font
                                                color: Theme.colors.textMuted
                                            }
                                        }
                                    }
                                    Item { width: 1; height: 14 }
                                    Rectangle {
                                        width: parent.width
                                        height: registered.implicitHeight + 20
                                        radius: 10
                                        color: Theme.colors.background
                                        border.width: 1
                                        border.color: Theme.colors.border
                                        Text {
                                            id: registered
                                            objectName: "registeredEmail"
                                            x: 14
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: parent.width - 28
                                            elide: Text.ElideMiddle
                                            text: controller.registeredEmail
                                            font.family: Theme.textStyles.body.family
                                            font.pixelSize: Theme.textStyles.body.pixelSize
                                            font.weight: 600
                                            color: Theme.colors.textPrimary
                                        }
                                    }
                                    Item { width: 1; height: 14 }
                                    Text {
                                        width: parent.width
                                        wrapMode: Text.Wrap
                                        lineHeight: 1.5
                                        text: qsTr("Please check your inbox and click the link to activate your account. Don't forget to check your spam folder.")
                                        font: Theme.textStyles.bodySmall.font
                                        color: Theme.colors.textSecondary
                                    }
                                }
                            }
                            Item { width: 1; height: 32 }
                            PrimaryButton {
                                objectName: "continueToSignInButton"
                                width: parent.width
                                height: 52
                                radius: 12
                                shadowed: false
                                text: qsTr("Continue to Sign In")
                                font: Theme.textStyles.buttonLarge.font
                                onActivated: controller.openSignIn()
                            }
                        }
                    }
                }
            }
        }
    }

    ReadToAcceptDocumentView {
        id: reader
        objectName: "documentReader"
        returnFocus: screen
    }

    // While a registration runs; the back action does not close it.
    Popup {
        id: progressOverlay
        objectName: "registrationProgressOverlay"
        parent: Overlay.overlay
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: controller.submitting
        width: Math.min(360, (parent ? parent.width : 360) - 48)
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        padding: 32
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 100 } }
        background: Rectangle {
            radius: 16
            color: Theme.colors.surfaceRaised
            border.width: 1
            border.color: Theme.colors.border
        }
        contentItem: Column {
            spacing: 0
            ProgressSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48
                height: 48
                strokeWidth: 3
            }
            Item { width: 1; height: 24 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Creating your account")
                font: Theme.textStyles.title.font
                color: Theme.textStyles.title.color
            }
            Item { width: 1; height: 8 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("Please wait while registration completes.")
                font: Theme.textStyles.bodySmall.font
                color: Theme.colors.textMuted
            }
        }
    }

    // The staggered entrance of the hero half.
    ParallelAnimation {
        id: heroEntrance
        Interval { target: brand; from: 0.0; to: 0.4 }
        SequentialAnimation {
            PauseAnimation { duration: 120 }
            ParallelAnimation {
                NumberAnimation { target: tagGroup; property: "opacity"; from: 0; to: 1; duration: 480; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOut }
                NumberAnimation { target: tagGroup; property: "slide"; from: 0.12; to: 0; duration: 480; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOut }
            }
        }
        Interval { target: privacyRow; from: 0.25; to: 0.6 }
        Interval { target: instantRow; from: 0.35; to: 0.7 }
        Interval { target: privacyRow; prop: "slide"; from: 0.25; to: 0.6; start: 0.15; end: 0 }
        Interval { target: instantRow; prop: "slide"; from: 0.35; to: 0.7; start: 0.15; end: 0 }
    }

    ParallelAnimation {
        id: formEntrance
        NumberAnimation { target: formScroll; property: "opacity"; from: 0; to: 1; duration: Motion.entrance; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutExpo }
        NumberAnimation { target: formScroll; property: "slide"; from: 0.03; to: 0; duration: Motion.entrance; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutExpo }
    }

    ParallelAnimation {
        id: successEntrance
        NumberAnimation { target: badge; property: "opacity"; from: 0; to: 1; duration: 480; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOut }
        SequentialAnimation {
            PauseAnimation { duration: 160 }
            NumberAnimation { target: badge; property: "scale"; from: 0.6; to: 1; duration: 400; easing.type: Easing.OutBack; easing.overshoot: 1.7 }
        }
    }

    // One part of the 1200 ms hero entrance: `property` from `start` to `end`
    // between the fractions `from` and `to` of it, easing out.
    component Interval: SequentialAnimation {
        id: interval
        property var target
        property string prop: "opacity"
        property real from
        property real to
        property real start: 0
        property real end: 1
        PauseAnimation { duration: 1200 * interval.from }
        NumberAnimation {
            target: interval.target
            property: interval.prop
            from: interval.start
            to: interval.end
            duration: 1200 * (interval.to - interval.from)
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.easeOut
        }
    }

    // A feature of the hero half: a tile with an icon, a title and a line.
    component WelcomeFeatureRow: Item {
        id: row
        property string icon
        property string heading
        property string subtitle
        property real slide: 0.15
        width: parent ? parent.width : 300
        height: content.height + 20
        opacity: 0
        transform: Translate { x: -row.slide * row.width }
        Row {
            id: content
            spacing: 14
            Rectangle {
                width: 36
                height: 36
                radius: 10
                color: Theme.colors.accentSoft
                border.width: 1
                border.color: Theme.colors.accentBorder
                Icon { anchors.centerIn: parent; name: row.icon; size: 18; color: Theme.colors.accent }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text { text: row.heading; font: Theme.textStyles.title.font; color: Theme.textStyles.title.color }
                Text { text: row.subtitle; font: Theme.textStyles.bodySmall.font; color: Theme.colors.textMuted }
            }
        }
    }

    // A legal document's name in the link style, underlined in the accent,
    // with a tick once it was read.
    component LegalDocumentLink: Row {
        id: link
        property alias text: button.text
        property bool read: false
        signal activated()
        spacing: 4
        TextButton {
            id: button
            objectName: link.objectName + "Button"
            font: Theme.textStyles.bodySmall.font
            color: Theme.textStyles.link.color
            onActivated: link.activated()
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g, Theme.colors.accent.b, 0.4)
            }
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: link.read
            name: "check"
            size: 14
            color: Theme.colors.accent
        }
    }

    // A soft glow at fixed offsets from the top left of its area, in both themes.
    component PositionedGlowBlob: GlowBlob {
        property real offsetX
        property real offsetY
        property real glow
        x: offsetX
        y: offsetY
        width: size
        height: size
        glowOpacity: glow
    }
}
