import QtQuick
import QtQuick.Controls
import QtMultimedia
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// A set-up step's looping, muted tutorial clip. Only the clip of the page in
// view plays (its pause scope); a click opens it large in the player dialog.
// Where the clip cannot play (no media back end, a decoding error) the tile
// shows the clip's still image with a play badge and is not clickable.
Item {
    id: tile
    objectName: "tutorialVideoTile"

    // A clip of the module's assets, e.g. "welcome/enable-proxy".
    property string asset
    readonly property alias video: video
    readonly property alias player: player
    readonly property bool hovered: hover.hovered
    readonly property var colors: Theme.colors
    readonly property real aspectRatio: 1.6

    implicitWidth: 400
    implicitHeight: width / aspectRatio

    TutorialVideoController {
        id: video
        objectName: "tutorialVideo"
        asset: tile.asset
        playAllowed: tile.VideoPauseScope.active
        // The dialog borrows the frames while it is open.
        videoOutput: player.visible ? player.output : output
    }

    RoundedFrame {
        id: frame
        width: tile.width
        height: tile.height
        y: tile.hovered && video.ready && !video.failed ? -2 : 0
        radius: 12
        fill: tile.colors.surface
        maskColor: tile.colors.surface
        borderColor: tile.hovered ? tile.colors.accent : tile.colors.border

        Behavior on y { NumberAnimation { duration: 150 } }
        Behavior on borderColor { ColorAnimation { duration: 150 } }

        Image {
            id: still
            objectName: "tutorialVideoStill"
            anchors.fill: parent
            source: video.stillSource
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        VideoOutput {
            id: output
            anchors.fill: parent
            fillMode: VideoOutput.PreserveAspectFit
            visible: video.ready && !video.failed
        }
        ProgressSpinner {
            objectName: "tutorialVideoLoading"
            anchors.centerIn: parent
            width: 22
            height: 22
            visible: !video.ready && !video.failed
        }
        Rectangle {
            objectName: "tutorialVideoPlayBadge"
            anchors.centerIn: parent
            width: 56
            height: 56
            radius: 28
            visible: video.failed
            gradient: Gradient {
                GradientStop { position: 0; color: tile.colors.accent }
                GradientStop { position: 1; color: tile.colors.accentHover }
            }
            Icon {
                anchors.centerIn: parent
                name: "play"
                size: 30
                color: "white"
            }
        }
    }

    HoverHandler {
        id: hover
        cursorShape: video.ready && !video.failed ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        enabled: video.ready && !video.failed
        onTapped: player.open()
    }

    TutorialVideoPlayerDialog {
        id: player
        video: video
    }
}
