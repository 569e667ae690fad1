import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// A step's primary button. Busy, it shows a spinner and "Waiting for
// approval..." and does nothing; without an action it is muted. Its page in
// view, it takes the keyboard.
T.AbstractButton {
    id: control

    property string iconName
    property bool busy: false
    property bool hasAction: true
    readonly property bool live: hasAction && !busy

    readonly property bool pageActive: VideoPauseScope.active

    onPageActiveChanged: if (pageActive && live) forceActiveFocus(Qt.TabFocusReason)
    Component.onCompleted: if (pageActive && live) forceActiveFocus(Qt.TabFocusReason)

    enabled: live
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: row.implicitWidth + 36
    implicitHeight: 44
    font: Theme.textStyles.button.font

    HoverHandler { cursorShape: control.busy ? Qt.BusyCursor : control.live ? Qt.PointingHandCursor : Qt.ArrowCursor }

    background: Rectangle {
        radius: 12
        color: control.live ? (control.hovered ? Theme.colors.accentHover : Theme.colors.accent)
                            : Theme.colors.surfaceHover
        border.width: control.live ? 0 : 1
        border.color: Theme.colors.border
        Behavior on color { ColorAnimation { duration: 200 } }

        // The glow under an enabled button, stronger under the pointer.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: control.hovered ? 6 : 4
            anchors.bottomMargin: control.hovered ? -6 : -4
            radius: parent.radius
            color: Theme.colors.accentGlow
            opacity: control.live ? (control.hovered ? 0.6 : 0.35) : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            ProgressSpinner {
                objectName: "setupStepButtonSpinner"
                visible: control.busy
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                strokeWidth: 2
                accent: Theme.colors.textSecondary
            }
            Icon {
                visible: !control.busy && control.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: control.iconName.length > 0 ? control.iconName : "check"
                size: 16
                color: control.live ? "white" : Theme.colors.textMuted
            }
            Text {
                objectName: "setupStepButtonLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: control.busy ? qsTr("Waiting for approval...") : control.text
                font: control.font
                color: control.live ? "white" : Theme.colors.textMuted
            }
        }
    }

    Keys.onReturnPressed: if (live) clicked()
    Keys.onEnterPressed: if (live) clicked()

    // The pager hands the page the keyboard without Tab's reason, so the ring
    // follows the focus itself.
    FocusRing {
        controlRadius: 12
        shown: control.activeFocus
    }
}
