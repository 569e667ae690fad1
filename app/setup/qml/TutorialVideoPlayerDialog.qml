import QtQuick
import QtQuick.Controls
import QtMultimedia
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// A tutorial clip over the whole window. It borrows the tile's player, so
// closing it leaves the tile's clip running. The controls (close, play/pause,
// restart) show while the pointer moves and hide 2 s after the last movement
// or use of a control. A click on the clip toggles play and pause; a click
// beside it closes the dialog.
Popup {
    id: dialog
    objectName: "tutorialVideoPlayerDialog"

    property TutorialVideoController video
    readonly property alias output: output
    readonly property alias controlsVisible: controls.value
    readonly property var colors: Theme.colors

    function showControls() { controls.raise() }

    parent: Overlay.overlay
    modal: true
    Overlay.modal: Item {}
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    background: null

    onAboutToShow: controls.value = true
    onOpened: showControls()

    TransientFlag {
        id: controls
        objectName: "playerControlsFlag"
        value: true
    }

    contentItem: Item {
        BlurredBackdrop {
            anchors.fill: parent
            onTapped: dialog.close()
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
            onPositionChanged: dialog.showControls()
        }

        RoundedFrame {
            id: screen
            readonly property real aspectRatio: 1.6
            readonly property real maxWidth: dialog.width * 0.95
            readonly property real maxHeight: dialog.height * 0.9
            width: Math.min(maxWidth, maxHeight * aspectRatio)
            height: width / aspectRatio
            anchors.centerIn: parent
            radius: 12
            fill: "black"
            borderColor: Qt.rgba(1, 1, 1, 0.18)

            VideoOutput {
                id: output
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectFit
            }
            MouseArea {
                objectName: "playerScreen"
                anchors.fill: parent
                onClicked: {
                    if (dialog.video)
                        dialog.video.togglePlayback()
                    dialog.showControls()
                }
            }
        }

        Item {
            id: controlLayer
            anchors.fill: parent
            opacity: controls.value ? 1 : 0
            visible: opacity > 0
            enabled: controls.value
            Behavior on opacity { NumberAnimation { duration: 200 } }

            RoundIconButton {
                objectName: "playerCloseButton"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 20
                anchors.rightMargin: 24
                icon: "close"
                toolTip: qsTr("Close")
                size: 40
                iconSize: 20
                onClicked: dialog.close()
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 28
                spacing: 12

                RoundIconButton {
                    objectName: "playerPlayPauseButton"
                    readonly property bool playing: dialog.video ? dialog.video.playing : false
                    icon: playing ? "pause" : "play"
                    toolTip: playing ? qsTr("Pause") : qsTr("Play")
                    size: 44
                    iconSize: 22
                    onClicked: {
                        if (dialog.video)
                            dialog.video.togglePlayback()
                        dialog.showControls()
                    }
                }
                RoundIconButton {
                    objectName: "playerRestartButton"
                    icon: "replay"
                    toolTip: qsTr("Restart")
                    size: 44
                    iconSize: 22
                    onClicked: {
                        if (dialog.video)
                            dialog.video.restart()
                        dialog.showControls()
                    }
                }
            }
        }
    }
}
