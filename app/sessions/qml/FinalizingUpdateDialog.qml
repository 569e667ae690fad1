import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// "Finalizing update": restarts the privileged daemon after an update that
// needs set-up and waits until it answers again, then shows the success mark
// and closes itself. Neither Esc nor a click outside leaves it: the new build's
// daemon must run before anything else. It destroys itself once closed.
DialogFrame {
    id: dialog
    objectName: "finalizingUpdateDialog"

    readonly property var colors: Theme.colors
    readonly property var easeOutCubic: [0.215, 0.61, 0.355, 1.0, 1, 1]
    property alias controller: controller
    property real checkProgress: 0

    closePolicy: Popup.NoAutoClose
    width: parent ? Math.min(360, parent.width - 48) : 360
    height: content.implicitHeight + 68

    onClosed: destroy()
    // After the first frame with the dialog open.
    onOpened: Qt.callLater(controller.start)

    background: Rectangle {
        radius: 16
        color: dialog.colors.surfaceRaised
        border.width: 1
        border.color: dialog.colors.border
    }

    FinalizingUpdateController {
        id: controller
        onFinalizedChanged: if (finalized) checkAnimation.start()
        onCloseRequested: dialog.close()
    }

    NumberAnimation {
        id: checkAnimation
        target: dialog
        property: "checkProgress"
        from: 0
        to: 1
        duration: 850
        onFinished: controller.markShown()
    }

    contentItem: Item {
        ColumnLayout {
            id: content
            x: 32
            y: 34
            width: parent.width - 64
            spacing: 0

            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 64
                implicitHeight: 64

                ProgressSpinner {
                    objectName: "finalizingSpinner"
                    anchors.centerIn: parent
                    width: 56
                    height: 56
                    strokeWidth: 3
                    accent: dialog.colors.accent
                    track: dialog.colors.border
                    opacity: controller.finalized ? 0 : 1
                    visible: opacity > 0
                    Behavior on opacity {
                        NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: dialog.easeOutCubic }
                    }
                }
                SuccessCheckPainter {
                    objectName: "finalizedMark"
                    // The glow spills past the 64 px mark.
                    anchors.fill: parent
                    anchors.margins: -bleed
                    bleed: 24
                    progress: dialog.checkProgress
                    markColor: dialog.colors.success
                    ringColor: dialog.colors.accentSoft
                    glowColor: dialog.colors.accentGlow
                    opacity: controller.finalized ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity {
                        NumberAnimation { duration: 350; easing.type: Easing.BezierSpline; easing.bezierCurve: dialog.easeOutCubic }
                    }
                }
            }
            Item { implicitHeight: 24 }
            Text {
                objectName: "finalizingTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: controller.finalized ? qsTr("Update finalized") : qsTr("Finalizing update")
                font: Theme.textStyles.titleSmall.font
                color: Theme.textStyles.titleSmall.hasColor ? Theme.textStyles.titleSmall.color : dialog.colors.textPrimary
            }
        }
    }
}
