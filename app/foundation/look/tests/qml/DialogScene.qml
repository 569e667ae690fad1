import QtQuick
import Tarnwick.Look

Rectangle {
    id: root
    property var pal: ({})
    property bool dark: true
    property alias dialog: dialog
    width: 640
    height: 400
    color: pal.background

    NumberedStepLayout {
        anchors.fill: parent
        stepNumber: 3
        title: "Trust the certificate"
        accent: root.pal.accent
        accentBorder: root.pal.accentBorder
        textPrimary: root.pal.textPrimary
        body: Component {
            Text {
                text: "Body text of the step."
                color: root.pal.textSecondary
                font.family: "Outfit"
                font.pixelSize: 15
            }
        }
        media: Component {
            Rectangle {
                implicitWidth: 240
                implicitHeight: 160
                radius: 14
                color: root.pal.surface
            }
        }
    }

    BlockingOperationDialog {
        id: dialog
        title: "Saving changes"
        message: "Updating your nickname"
        dark: root.dark
        operation: function() { return new Promise(function() {}) }
        surfaceRaised: root.pal.surfaceRaised
        border: root.pal.border
        accent: root.pal.accent
        textPrimary: root.pal.textPrimary
        barrier: root.pal.barrier
    }
}
