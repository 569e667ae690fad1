import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import QtQuick.Templates as T

// A text-link action of the set-up guides: an accent label with optional
// icons, underlined under the pointer. While busy it is disabled and shows a
// small spinner (in the leading icon's place, or after the label).
T.AbstractButton {
    id: control

    property string busyText
    property bool busy: false
    property string leadingIcon
    property string trailingIcon
    property bool animatedTrailingIcon: false
    property bool hasAction: true
    property real fontSize: 13
    readonly property bool lit: enabled && hovered
    readonly property color shade: lit ? Theme.colors.accentHover
                                 : !enabled && !busy ? Theme.colors.textMuted : Theme.colors.accent

    enabled: hasAction && !busy
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    font.family: Theme.textStyles.bodySmall.family
    font.weight: Theme.textStyles.bodySmall.weight
    font.pixelSize: fontSize
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    opacity: pressed ? 0.6 : 1
    Behavior on opacity { NumberAnimation { duration: Motion.fast } }

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter

        Item {
            id: leading
            visible: control.leadingIcon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: control.fontSize + 2 + 8
            height: control.fontSize + 2
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: !control.busy
                name: control.leadingIcon
                size: control.fontSize + 2
                color: control.shade
            }
            ProgressSpinner {
                objectName: "guideActionLeadingSpinner"
                anchors.verticalCenter: parent.verticalCenter
                visible: control.busy
                width: control.fontSize + 1
                height: width
                strokeWidth: 1.5
                accent: control.shade
                track: "transparent"
            }
        }
        Text {
            id: label
            objectName: "guideActionLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: control.busy && control.busyText.length > 0 ? control.busyText : control.text
            font: control.font
            color: control.shade
            Behavior on color { ColorAnimation { duration: Motion.fast } }

            Rectangle {
                visible: control.lit
                anchors.left: parent.left
                anchors.right: parent.right
                y: parent.baselineOffset + 2
                height: 1.5
                color: control.shade
            }
        }
        Item {
            visible: control.busy && control.leadingIcon.length === 0
            anchors.verticalCenter: parent.verticalCenter
            width: 8 + control.fontSize + 1
            height: control.fontSize + 1
            ProgressSpinner {
                objectName: "guideActionSpinner"
                x: 8
                width: control.fontSize + 1
                height: width
                strokeWidth: 1.5
                accent: control.shade
                track: "transparent"
            }
        }
        Item {
            id: trailing
            visible: control.trailingIcon.length > 0 && !control.busy
            anchors.verticalCenter: parent.verticalCenter
            readonly property real gap: control.animatedTrailingIcon ? 8 : 4
            width: gap + trailingGlyph.implicitWidth
            height: trailingGlyph.implicitHeight
            Icon {
                id: trailingGlyph
                x: trailing.gap + (control.animatedTrailingIcon && control.lit ? implicitWidth / 4 : 0)
                name: control.trailingIcon
                size: control.fontSize
                color: control.shade
                Behavior on x { NumberAnimation { duration: Motion.fast } }
            }
        }
    }
    HoverHandler {
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    FocusRing {
        controlRadius: 4
        shown: control.visualFocus
    }
}
