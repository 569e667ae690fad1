import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// A round icon action with a 1 px ring and a hover hint. Untinted, ring and
// icon go from the border and secondary text colours to the accent under the
// pointer; a `tint` colours both at all times. Reached by Tab, it acts on
// Space or Enter; a click leaves the keyboard where it was.
Item {
    id: control

    property string icon
    property string toolTip
    property real size: 36
    property real iconSize: 16
    property var tint: undefined
    readonly property bool hovered: hover.hovered
    readonly property bool tinted: tint !== undefined && tint !== null
    readonly property color shade: tinted ? tint : hovered ? Theme.colors.accent : Theme.colors.textSecondary

    signal clicked()

    implicitWidth: size
    implicitHeight: size
    activeFocusOnTab: true

    Keys.onSpacePressed: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: control.tinted ? control.tint : control.hovered ? Theme.colors.accent : Theme.colors.border
        Behavior on border.color { ColorAnimation { duration: Motion.fast } }
    }
    Icon {
        anchors.centerIn: parent
        name: control.icon
        size: control.iconSize
        color: control.shade
        Behavior on color { ColorAnimation { duration: Motion.fast } }
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: control.clicked()
    }
    HoverHint {
        visible: control.hovered && control.toolTip.length > 0
        text: control.toolTip
    }
    FocusRing {
        controlRadius: control.width / 2
        shown: control.activeFocus
    }
}
