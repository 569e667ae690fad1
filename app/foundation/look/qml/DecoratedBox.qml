import QtQuick
import Tarnwick.Look

// A rectangle with a fill, an optional 1 px line, round corners and a list
// of box shadows; `decoration` takes a map from `Decorations`.
Item {
    id: root

    property var decoration: ({})
    property color color: has("color") ? decoration.color : "transparent"
    property color borderColor: has("borderColor") ? decoration.borderColor : "transparent"
    property real borderWidth: has("borderWidth") ? decoration.borderWidth : (borderColor.a > 0 ? 1 : 0)
    property real radius: has("radius") ? decoration.radius : 0
    property var shadows: has("shadows") ? decoration.shadows : []

    function has(key) {
        return decoration !== null && decoration !== undefined && decoration[key] !== undefined
    }

    ShadowLayer {
        id: shadowLayer
        anchors.fill: parent
        anchors.margins: -margin
        shadows: root.shadows
        radius: root.radius
    }

    Rectangle {
        anchors.fill: parent
        color: root.color
        radius: root.radius
        border.width: root.borderWidth
        border.color: root.borderColor
    }
}
