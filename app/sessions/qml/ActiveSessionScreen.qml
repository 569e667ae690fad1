import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// The route of a requested, running or ending focus session. The controller
// decides; this lays out its four views, which cross-fade as the phase
// changes, over the drifting glows. A view with a control puts the keyboard
// on it, ring shown: Space or Enter held holds the hold button, Enter or
// Space activates "Back to Session History". Wherever the focus is in the
// view, the keys reach its control.
FocusScope {
    id: screen

    property string routeName
    property var routeArguments: ({})
    property string title

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles

    ActiveSessionController {
        id: controller
        objectName: "activeSessionController"
        routeArguments: screen.routeArguments
    }

    Component.onCompleted: controller.start()
    Component.onDestruction: controller.dispose()

    Rectangle {
        anchors.fill: parent
        color: screen.colors.background
    }

    SessionGlowBackdrop {
        id: backdrop
        objectName: "sessionBackdrop"
        anchors.fill: parent
    }

    PhaseView {
        objectName: "loadingView"
        current: controller.phase === ActiveSessionController.Loading

        Column {
            anchors.centerIn: parent
            width: Math.min(360, parent.width - 48)
            spacing: 0

            ProgressSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48
                height: 48
                strokeWidth: 3
            }
            Item { width: 1; height: 28 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Starting Focus Session")
                font: screen.styles.titleLarge.font
                color: screen.styles.titleLarge.color
            }
            Item { width: 1; height: 10 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 4
                elide: Text.ElideRight
                text: controller.title
                font: screen.styles.bodyLarge.font
                color: screen.styles.bodyLarge.color
            }
        }
    }

    PhaseView {
        objectName: "activeView"
        current: controller.phase === ActiveSessionController.Active
        control: holdButton

        Column {
            anchors.centerIn: parent
            width: Math.min(400, parent.width - 48)
            spacing: 0

            Rectangle {
                id: badge
                anchors.horizontalCenter: parent.horizontalCenter
                width: badgeRow.implicitWidth + 28
                height: 30
                radius: height / 2
                color: screen.colors.accentSoft
                border.width: 1
                border.color: screen.colors.accentBorder

                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 8

                    Item {
                        width: 8
                        height: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            anchors.centerIn: parent
                            width: 8 + 8 * glowPulse.value
                            height: width
                            radius: width / 2
                            color: screen.colors.accentGlow
                            opacity: 0.9 - 0.6 * glowPulse.value
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: screen.colors.accent
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("FOCUS ACTIVE")
                        font: Qt.font({ family: screen.styles.overline.family, pixelSize: 12,
                                        weight: Font.DemiBold, letterSpacing: 1.4 })
                        color: screen.colors.accent
                    }
                }
            }
            Item { width: 1; height: 26 }
            Text {
                objectName: "remainingTime"
                anchors.horizontalCenter: parent.horizontalCenter
                text: controller.remainingText
                // The slow motions step with the countdown: one frame a second.
                onTextChanged: {
                    backdrop.sync()
                    glowPulse.sync()
                }
                font: Qt.font({ family: Theme.fontFamily, pixelSize: 72, weight: Font.Light, letterSpacing: -1 })
                color: screen.colors.textPrimary
            }
            Item { width: 1; height: 12 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 4
                elide: Text.ElideRight
                text: controller.title
                font: screen.styles.title.font
                color: screen.styles.title.color
            }
            Item { width: 1; height: 40 }
            HoldToCancelButton {
                id: holdButton
                objectName: "holdButton"
                anchors.horizontalCenter: parent.horizontalCenter
                label: controller.holdLabel
                progress: controller.holdProgress
                holding: controller.holding
                onHoldStarted: controller.startHold()
                onHoldEnded: controller.endHold()
            }
            Item { width: 1; height: 36 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Don't give up now.\nYou've got this.")
                font: screen.styles.bodyLarge.font
                color: screen.colors.textMuted
                lineHeight: 1.3
            }
        }

        Pulse {
            id: glowPulse
            objectName: "sessionGlowPulse"
            running: controller.phase === ActiveSessionController.Active && screen.WindowShowing.shown
        }
    }

    PhaseView {
        objectName: "shuttingDownView"
        current: controller.phase === ActiveSessionController.ShuttingDown

        Column {
            anchors.centerIn: parent
            width: Math.min(360, parent.width - 48)
            spacing: 0

            ProgressSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48
                height: 48
                strokeWidth: 3
            }
            Item { width: 1; height: 28 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Wrapping Up")
                font: screen.styles.titleLarge.font
                color: screen.styles.titleLarge.color
            }
            Item { width: 1; height: 10 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Saving your session…")
                font: screen.styles.bodyLarge.font
                color: screen.styles.bodyLarge.color
            }
        }
    }

    PhaseView {
        objectName: "startFailedView"
        current: controller.phase === ActiveSessionController.StartFailed
        control: backButton

        Column {
            anchors.centerIn: parent
            width: Math.min(440, parent.width - 48)
            spacing: 0

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72
                radius: width / 2
                color: screen.colors.errorSoft
                border.width: 1
                border.color: screen.colors.errorBorder
                Icon {
                    anchors.centerIn: parent
                    name: "warningRounded"
                    size: 36
                    color: screen.colors.error
                }
            }
            Item { width: 1; height: 24 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Focus Session Couldn't Start")
                font: screen.styles.headline.font
                color: screen.styles.headline.color
            }
            Item { width: 1; height: 12 }
            Text {
                objectName: "startErrorText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: controller.startError
                font: screen.styles.bodyLarge.font
                color: screen.styles.bodyLarge.color
            }
            Item { width: 1; height: 16 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 4
                elide: Text.ElideRight
                text: controller.title
                font: screen.styles.caption.font
                color: screen.colors.textMuted
            }
            Item { width: 1; height: 32 }
            PrimaryButton {
                id: backButton
                objectName: "backToHistoryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: backRow.implicitWidth + leftPadding + rightPadding
                height: 48
                radius: 12
                enabled: !controller.leaving
                Accessible.name: qsTr("Back to Session History")
                onActivated: controller.leaveAfterStartFailure()

                Row {
                    id: backRow
                    anchors.centerIn: parent
                    spacing: 10
                    Item {
                        width: 18
                        height: 18
                        anchors.verticalCenter: parent.verticalCenter
                        Icon {
                            anchors.centerIn: parent
                            visible: !controller.leaving
                            name: "backRounded"
                            size: 18
                            color: backButton.labelColor
                            // The arrow points the way back, also in right-to-left text.
                            transform: Scale {
                                origin.x: 9
                                xScale: Qt.application.layoutDirection === Qt.RightToLeft ? -1 : 1
                            }
                        }
                        ProgressSpinner {
                            anchors.fill: parent
                            visible: controller.leaving
                            accent: backButton.labelColor
                            strokeWidth: 2
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Back to Session History")
                        font: screen.styles.button.font
                        color: backButton.labelColor
                    }
                }
            }
        }
    }

    // One view per phase; the one of the current phase fades in over 500 ms
    // while the last fades out. A hidden view takes no keys. A view's control
    // takes the focus when the view comes up, Tab keeps it there, and keys
    // that reach the view anyway go on to it.
    component PhaseView: FocusScope {
        property bool current
        property Item control: null

        Keys.forwardTo: control ? [control] : []
        // Tab's reason, so the control shows its ring from the start.
        onActiveFocusChanged: if (activeFocus && control && !control.activeFocus) control.forceActiveFocus(Qt.TabFocusReason)
        Keys.onTabPressed: (event) => {
            event.accepted = control !== null
            if (control)
                control.forceActiveFocus(Qt.TabFocusReason)
        }
        Keys.onBacktabPressed: (event) => {
            event.accepted = control !== null
            if (control)
                control.forceActiveFocus(Qt.BacktabFocusReason)
        }

        anchors.fill: parent
        focus: current
        enabled: current
        visible: current || opacity > 0
        opacity: current ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 500; easing.type: Easing.InOutQuad }
        }
    }
}
