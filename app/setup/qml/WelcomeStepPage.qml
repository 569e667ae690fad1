import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// The first page: the orb and the greeting; the pager's next arrow moves on.
Item {
    objectName: "welcomeStepPage"

    Column {
        anchors.centerIn: parent
        spacing: 12

        OrbIllustration {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 320
            height: 320
        }
        GradientText {
            anchors.horizontalCenter: parent.horizontalCenter
            plainText: qsTr("Welcome to Tarnwick")
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Let's set things up.")
            font: Theme.textStyles.bodyLarge.font
            color: Theme.colors.textSecondary
        }
    }
}
