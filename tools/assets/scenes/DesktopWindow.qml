import QtQuick

// A neutral desktop window: a title bar with its title and a close mark.
Rectangle {
    id: root
    property string title
    default property alias content: body.data
    property color bodyColor: "#fafafa"

    radius: 8
    color: bodyColor
    border.color: "#c9ccd3"
    clip: true

    Rectangle {
        id: bar
        width: parent.width
        height: 30
        radius: 8
        color: "#e7e9ee"
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 8; color: parent.color }
        Text {
            anchors.centerIn: parent
            text: root.title
            font.pixelSize: 13
            font.bold: true
            color: "#30343c"
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "\u00d7"
            font.pixelSize: 16
            color: "#5a5f69"
        }
    }
    Item {
        id: body
        anchors.fill: parent
        anchors.topMargin: bar.height
    }
}
