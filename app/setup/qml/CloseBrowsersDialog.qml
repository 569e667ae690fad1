import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// "Close running browsers?": offered once per focus session when browsers
// that started before it still run. The controller asks them to quit and
// waits for them; the dialog closes when it answers. A click outside does
// not close it; Esc does (without an answer) unless a quit request is in
// flight.
DialogFrame {
    id: dialog
    objectName: "closeBrowsersDialog"

    property alias controller: controller

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles

    closePolicy: controller.closing ? Popup.NoAutoClose : Popup.CloseOnEscape
    maxWidth: 520
    padding: 32
    height: parent ? Math.min(column.implicitHeight + topPadding + bottomPadding, parent.height - 64)
                   : column.implicitHeight + topPadding + bottomPadding
    transformOrigin: Popup.Center

    // Scales and fades in together, at once.
    enter: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "scale"; from: 0.92; to: 1; duration: 350
                easing.type: Easing.BezierSpline; easing.bezierCurve: Curves.easeOutExpo
            }
            NumberAnimation {
                property: "opacity"; from: 0; to: 1; duration: 350
                easing.type: Easing.BezierSpline; easing.bezierCurve: Curves.easeIn
            }
        }
    }
    exit: fadeOut

    CloseBrowsersController {
        id: controller
        objectName: "closeBrowsersController"
        onAnswered: dialog.close()
    }

    contentItem: Flickable {
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            CloseBrowsersHeader {
                Layout.fillWidth: true
            }
            Item { implicitHeight: 24 }
            Text {
                objectName: "closeBrowsersIntro"
                Layout.fillWidth: true
                visible: !controller.anyRefused
                text: qsTr("One or more browsers are still running from before your focus session. Closing them ensures focus rules apply to every new connection.")
                wrapMode: Text.Wrap
                font: dialog.styles.body.font
                color: dialog.colors.textSecondary
                lineHeight: 1.3
            }
            BrowsersDidNotQuitNotice {
                Layout.fillWidth: true
                visible: controller.anyRefused
            }
            Item { implicitHeight: 24 }
            RunningBrowserList {
                Layout.fillWidth: true
                controller: controller
            }
            Item { implicitHeight: 32 }
            SaveWorkNotice {
                Layout.fillWidth: true
                visible: !controller.anyRefused
            }
            Item {
                visible: !controller.anyRefused
                implicitHeight: 32
            }
            CloseBrowsersButtons {
                Layout.fillWidth: true
                controller: controller
            }
        }
    }
}
