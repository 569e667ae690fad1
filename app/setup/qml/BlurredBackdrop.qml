import QtQuick
import QtQuick.Controls

// The window behind a full-window viewer, softened (drawn at a small size and
// scaled up, about a 40 px blur) and darkened with black at 55 %. A tap on it
// emits `tapped`.
Item {
    id: backdrop

    property real downscale: 24
    signal tapped()

    Repeater {
        model: backdrop.Window.contentItem ? backdrop.Window.contentItem.children : []

        ShaderEffectSource {
            required property Item modelData
            // The overlay holds this backdrop itself.
            readonly property bool behind: modelData !== backdrop.Overlay.overlay
            visible: behind
            sourceItem: behind ? modelData : null
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            smooth: true
            textureSize: Qt.size(Math.max(1, Math.round(width / backdrop.downscale)),
                                 Math.max(1, Math.round(height / backdrop.downscale)))
        }
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: backdrop.tapped()
    }
}
