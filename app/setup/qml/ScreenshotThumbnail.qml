import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// A guide screenshot scaled to fit, on the surface colour with rounded
// corners and a 1 px border; it rises 2 px and takes the accent border while
// hovered. A tap opens it large in the screenshot viewer. A screenshot that
// cannot be loaded shows the placeholder instead.
Item {
    id: thumbnail
    objectName: "screenshotThumbnail"

    // A file of the module's assets, e.g. "faq/firefox/firefox-manage-certificates.png".
    property string asset
    property string caption
    readonly property bool missing: image.source.toString() === "" || image.status === Image.Error
    readonly property bool hovered: hover.hovered
    readonly property var colors: Theme.colors
    readonly property real aspectRatio: missing || image.implicitHeight <= 0
        ? 1.6 : image.implicitWidth / image.implicitHeight

    property Component viewerComponent: Qt.createComponent("ScreenshotViewer.qml")

    // Opens the viewer over the whole window; it goes when it closes.
    function showScreenshotViewer() {
        if (viewerComponent.status !== Component.Ready) {
            console.warn("Screenshot viewer not loaded: " + viewerComponent.errorString())
            return null
        }
        const viewer = viewerComponent.createObject(thumbnail, { asset: asset, caption: caption })
        viewer.closed.connect(viewer.destroy)
        viewer.open()
        return viewer
    }

    implicitWidth: 480
    implicitHeight: width / aspectRatio

    RoundedFrame {
        id: frame
        // The largest box of the image's aspect ratio that fits.
        width: Math.min(thumbnail.width, thumbnail.height * thumbnail.aspectRatio)
        height: width / thumbnail.aspectRatio
        x: (thumbnail.width - width) / 2
        y: (thumbnail.height - height) / 2 - (thumbnail.hovered ? 2 : 0)
        radius: 12
        fill: thumbnail.colors.surface
        maskColor: thumbnail.colors.surface
        borderColor: thumbnail.hovered ? thumbnail.colors.accent : thumbnail.colors.border

        Behavior on y { NumberAnimation { duration: 150 } }
        Behavior on borderColor { ColorAnimation { duration: 150 } }

        Image {
            id: image
            objectName: "screenshotImage"
            anchors.fill: parent
            source: SetupAssets.url(thumbnail.asset)
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
            visible: !thumbnail.missing
        }
        ScreenshotPlaceholder {
            anchors.fill: parent
            visible: thumbnail.missing
        }
    }

    HoverHandler {
        id: hover
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: thumbnail.showScreenshotViewer()
    }
}
