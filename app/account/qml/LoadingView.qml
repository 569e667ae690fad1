import QtQuick
import Tarnwick.Foundation

// A full-screen wait on the screen background: a pulsing figure and a message.
Rectangle {
    id: view

    property string message: qsTr("Loading…")
    property real phase: 0

    color: Theme.colors.background

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1600
        loops: Animation.Infinite
        running: view.visible
    }

    Column {
        anchors.centerIn: parent
        spacing: 20

        Item {
            width: 80
            height: 80
            anchors.horizontalCenter: parent.horizontalCenter

            Rectangle {
                readonly property real pulse: Math.sin(2 * Math.PI * view.phase)
                anchors.centerIn: parent
                width: 44 + 12 * pulse
                height: width
                radius: width / 2
                color: Theme.colors.accentSoft
                border.width: 2
                border.color: Theme.colors.accent
                opacity: 0.75 + 0.25 * pulse
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.message
            font: Theme.textStyles.bodySmall.font
            color: Theme.textStyles.bodySmall.color
        }
    }
}
