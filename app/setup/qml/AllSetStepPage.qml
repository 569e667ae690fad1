import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// The last page: the orb in its completion form and "Begin", which finishes
// the wizard (asking first when a step is not done).
Item {
    id: page
    objectName: "allSetStepPage"

    signal beginClicked()

    Column {
        anchors.centerIn: parent
        spacing: 12

        OrbIllustration {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 320
            height: 320
            emphasis: true
        }
        GradientText {
            anchors.horizontalCenter: parent.horizontalCenter
            plainText: qsTr("You're all set")
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("The Application is ready to use")
            font: Theme.textStyles.bodyLarge.font
            color: Theme.colors.textSecondary
        }
        Item { width: 1; height: 12 }
        BeginButton {
            objectName: "beginButton"
            anchors.horizontalCenter: parent.horizontalCenter
            onClicked: page.beginClicked()
        }
    }
}
