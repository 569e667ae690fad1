import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// In place of a screenshot that cannot be loaded: a round gradient tile with
// a soft accent glow and an image mark, in an area of aspect ratio 1.6.
Item {
    id: placeholder
    objectName: "screenshotPlaceholder"

    readonly property var colors: Theme.colors

    implicitWidth: 320
    implicitHeight: width / 1.6

    Rectangle {
        anchors.centerIn: parent
        width: 104
        height: 104
        radius: 52
        color: placeholder.colors.accentGlow
        opacity: 0.5
    }
    Rectangle {
        anchors.centerIn: parent
        width: 72
        height: 72
        radius: 36
        gradient: Gradient {
            GradientStop { position: 0; color: placeholder.colors.accent }
            GradientStop { position: 1; color: placeholder.colors.accentHover }
        }
        Icon {
            anchors.centerIn: parent
            name: "image"
            size: 32
            color: "white"
        }
    }
}
