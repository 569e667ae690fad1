import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// One page's dot: a bar that widens and takes the accent on the current page.
Rectangle {
    id: dot

    property bool active: false
    readonly property bool hovered: hover.hovered

    signal clicked()

    implicitWidth: active ? 28 : 8
    implicitHeight: 8
    radius: 4
    color: active ? Theme.colors.accent : hovered ? Theme.colors.borderStrong : Theme.colors.border
    Behavior on implicitWidth { NumberAnimation { duration: Motion.fast } }
    Behavior on color { ColorAnimation { duration: Motion.fast } }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: dot.clicked()
    }
}
