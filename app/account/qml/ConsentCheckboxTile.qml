import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// A consent box on a tile: tapping anywhere on it (or Space) runs `toggled`
// while `active`; an inactive tile still lets its label's links work. Its line shows the error colour while `error`, the strong
// border shade while ticked. The label is the caller's content.
T.AbstractButton {
    id: tile

    property bool ticked: false
    property bool error: false
    property bool active: true
    default property alias label: labelSlot.data

    signal toggled()

    hoverEnabled: true
    focusPolicy: active ? Qt.StrongFocus : Qt.NoFocus
    implicitHeight: Math.max(22, labelSlot.childrenRect.height) + 32

    onClicked: if (active) toggled()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.colors.surface
        border.width: 1
        border.color: tile.error ? Theme.colors.error : tile.ticked ? Theme.colors.borderStrong : Theme.colors.border
        Behavior on border.color { ColorAnimation { duration: Motion.normal } }
    }
    Rectangle {
        id: box
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        radius: 6
        color: tile.ticked ? Theme.colors.accent : "transparent"
        border.width: tile.ticked ? 0 : 1.5
        border.color: tile.error ? Theme.colors.error : Theme.colors.borderStrong
        opacity: tile.active ? 1 : 0.5
        Icon {
            anchors.centerIn: parent
            visible: tile.ticked
            name: "check"
            size: 16
            color: Theme.colors.background
        }
    }
    Item {
        id: labelSlot
        x: box.x + box.width + 12
        anchors.verticalCenter: parent.verticalCenter
        width: tile.width - x - 16
        height: childrenRect.height
    }
    HoverHandler {
        cursorShape: tile.active ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    FocusRing {
        controlRadius: 12
        shown: tile.visualFocus
    }
}
