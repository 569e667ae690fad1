import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// A guide screenshot over the whole window, with its caption below it. A tap
// anywhere, Esc or "Close" closes it. A screenshot that cannot be loaded
// reads "Screenshot missing.".
Popup {
    id: viewer
    objectName: "screenshotViewer"

    property string asset
    property string caption
    readonly property bool missing: image.source.toString() === "" || image.status === Image.Error
    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles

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

    contentItem: Item {
        BlurredBackdrop {
            anchors.fill: parent
            onTapped: viewer.close()
        }

        Column {
            id: column
            readonly property real maxWidth: viewer.width * 0.95
            readonly property real maxHeight: viewer.height * 0.9 - captionText.height - spacing
            readonly property real aspectRatio: viewer.missing || image.implicitHeight <= 0
                ? 1.6 : image.implicitWidth / image.implicitHeight
            anchors.centerIn: parent
            spacing: 12

            RoundedFrame {
                width: Math.min(column.maxWidth, column.maxHeight * column.aspectRatio)
                height: width / column.aspectRatio
                radius: 12
                fill: viewer.colors.surface
                borderColor: viewer.colors.border

                Image {
                    id: image
                    objectName: "screenshotViewerImage"
                    anchors.fill: parent
                    source: SetupAssets.url(viewer.asset)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                    visible: !viewer.missing
                }
                Text {
                    objectName: "screenshotMissingText"
                    anchors.centerIn: parent
                    visible: viewer.missing
                    text: qsTr("Screenshot missing.")
                    font: viewer.styles.body.font
                    color: viewer.colors.textSecondary
                }
            }
            Text {
                id: captionText
                objectName: "screenshotViewerCaption"
                width: Math.min(column.maxWidth, implicitWidth)
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: viewer.caption
                font: viewer.styles.body.font
                color: viewer.colors.textSecondary
            }
        }

        RoundIconButton {
            objectName: "screenshotViewerCloseButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 20
            anchors.rightMargin: 24
            icon: "close"
            toolTip: qsTr("Close")
            size: 40
            iconSize: 20
            onClicked: viewer.close()
        }
    }
}
