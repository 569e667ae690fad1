import QtQuick
import QtQuick.Shapes

// Content with rounded corners and a 1 px border: the corners outside the
// curve are painted over in `maskColor`, the colour the frame sits on.
Item {
    id: frame

    property real radius: 12
    property color borderColor
    property color maskColor: "transparent"
    property color fill: "transparent"
    default property alias content: holder.data

    Rectangle {
        anchors.fill: parent
        radius: frame.radius
        color: frame.fill
    }
    Item {
        id: holder
        anchors.fill: parent
        clip: true
    }
    Repeater {
        model: 4
        Shape {
            required property int index
            readonly property bool onRight: index % 2 === 1
            readonly property bool onBottom: index >= 2
            x: onRight ? frame.width - frame.radius : 0
            y: onBottom ? frame.height - frame.radius : 0
            width: frame.radius
            height: frame.radius
            visible: frame.maskColor.a > 0
            // One corner drawn as the top left, mirrored into place.
            transform: Scale {
                origin.x: frame.radius / 2
                origin.y: frame.radius / 2
                xScale: onRight ? -1 : 1
                yScale: onBottom ? -1 : 1
            }
            ShapePath {
                strokeWidth: -1
                fillColor: frame.maskColor
                startX: 0; startY: 0
                PathLine { x: frame.radius; y: 0 }
                PathArc { x: 0; y: frame.radius; radiusX: frame.radius; radiusY: frame.radius; direction: PathArc.Counterclockwise }
                PathLine { x: 0; y: 0 }
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: frame.radius
        color: "transparent"
        border.width: 1
        border.color: frame.borderColor
    }
}
