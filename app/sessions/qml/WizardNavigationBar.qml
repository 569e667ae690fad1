import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// Back, Next and Start (at most 680 wide, with a 1 px top divider). "Back"
// shows on every step (on the first it leaves the wizard) and stays usable
// while a create runs; the primary button is enabled only while
// `canGoForward`.
Item {
    id: bar

    property int step: 0
    property bool creating: false
    property bool canGoForward: false
    property string forwardLabel: qsTr("Next")
    readonly property var colors: Theme.colors

    signal backRequested()
    signal forwardRequested()

    implicitHeight: 80

    Rectangle {
        width: parent.width
        height: 1
        color: bar.colors.border
    }

    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(680, parent.width - 48)
        height: 48

        NavButton {
            id: back
            objectName: "wizardBackButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Back")
            iconName: "arrowBack"
            iconFirst: true
            onActivated: bar.backRequested()
        }

        NavButton {
            id: primary
            objectName: "wizardPrimaryButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            primary: true
            enabled: bar.canGoForward
            busy: bar.creating
            text: bar.forwardLabel
            iconName: bar.step === 2 ? "bolt" : "arrowForward"
            iconMirrors: bar.step !== 2
            onActivated: bar.forwardRequested()
        }
    }

    // A navigation button: the label with an icon (or, while busy, a progress
    // ring). The primary one is filled with the accent tint while enabled and
    // faint while not.
    component NavButton: T.AbstractButton {
        id: button

        property string iconName
        property bool iconFirst: false
        property bool iconMirrors: true
        property bool primary: false
        property bool busy: false

        signal activated()

        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        leftPadding: 20
        rightPadding: 20
        implicitWidth: content.implicitWidth + leftPadding + rightPadding
        implicitHeight: 44

        onClicked: activated()
        Keys.onReturnPressed: if (enabled) activated()
        Keys.onEnterPressed: if (enabled) activated()

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: !button.primary ? (button.hovered ? bar.colors.surfaceHover : "transparent")
                 : button.enabled ? (button.hovered ? bar.colors.accentSoft : bar.colors.accentSoft) : "transparent"
            border.width: 1
            border.color: !button.primary ? (button.hovered ? bar.colors.borderStrong : bar.colors.border)
                        : button.enabled ? bar.colors.accent
                        : Qt.rgba(bar.colors.borderStrong.r, bar.colors.borderStrong.g, bar.colors.borderStrong.b, 0.3)
            Behavior on color { ColorAnimation { duration: Motion.fast } }
            Behavior on border.color { ColorAnimation { duration: Motion.fast } }
        }
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8
            layoutDirection: button.iconFirst ? Qt.LeftToRight : Qt.RightToLeft
            opacity: button.primary && !button.enabled && !button.busy ? 0.4 : 1

            Item {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                Icon {
                    anchors.centerIn: parent
                    visible: !button.busy
                    name: button.iconName
                    size: 18
                    color: label.color
                    transform: Scale {
                        origin.x: 9
                        xScale: button.iconMirrors && button.mirrored ? -1 : 1
                    }
                }
                ProgressSpinner {
                    objectName: "wizardCreatingSpinner"
                    anchors.fill: parent
                    visible: button.busy
                    strokeWidth: 2
                    accent: bar.colors.accent
                    track: "transparent"
                }
            }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: Theme.textStyles.button.font
                color: button.primary ? (button.enabled || button.busy ? bar.colors.accent : bar.colors.textMuted)
                     : (button.hovered ? bar.colors.textPrimary : bar.colors.textSecondary)
            }
        }
        HoverHandler {
            cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
        FocusRing {
            controlRadius: 12
            shown: button.visualFocus
        }
    }
}
