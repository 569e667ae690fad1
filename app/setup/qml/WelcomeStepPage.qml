import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// The first page: the orb, the greeting and "Get Started", which moves on as
// the pager's next arrow does. The button has the keyboard, ring shown,
// whenever the page is the one in view.
Item {
    id: page
    objectName: "welcomeStepPage"

    readonly property bool pageActive: VideoPauseScope.active

    signal startClicked()

    // Out of view it lets go, so that Enter does not act on a page not shown.
    onPageActiveChanged: {
        if (pageActive)
            start.forceActiveFocus(Qt.TabFocusReason)
        else if (start.activeFocus)
            start.focus = false
    }
    Component.onCompleted: if (pageActive) start.forceActiveFocus(Qt.TabFocusReason)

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
        Item { width: 1; height: 12 }
        PrimaryButton {
            id: start
            objectName: "welcomeStartButton"
            focus: true
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Get Started")
            radius: 12
            leftPadding: 28
            rightPadding: 28
            topPadding: 14
            bottomPadding: 14
            onActivated: page.startClicked()
            // The ring shows wherever the keyboard came from: the page opens on it.
            FocusRing {
                controlRadius: start.radius
                shown: start.activeFocus
            }
        }
    }
}
