import QtQuick

// Content with rounded corners and a 1 px border: the corners outside the
// curve are painted over in `maskColor`, the colour the frame sits on (Qt
// Quick 6.4 has no rounded clip without a shader).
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
    // A ring whose inner edge is the rounded frame, clipped to the frame's
    // box: it covers exactly the four corners outside the curve.
    Item {
        anchors.fill: parent
        clip: true
        visible: frame.maskColor.a > 0
        Rectangle {
            anchors.fill: parent
            anchors.margins: -frame.radius
            radius: 2 * frame.radius
            color: "transparent"
            border.width: frame.radius
            border.color: frame.maskColor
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
