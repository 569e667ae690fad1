import QtQuick
import Tarnwick.Look

// Grows its content to 110 % under the pointer in 150 ms.
Item {
    id: root

    property real progress: 0
    readonly property bool hovered: hover.hovered
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    onHoveredChanged: {
        animation.stop()
        animation.to = hovered ? 1 : 0
        animation.duration = Math.round(150 * Math.abs(animation.to - progress))
        animation.start()
    }

    NumberAnimation { id: animation; target: root; property: "progress" }

    HoverHandler { id: hover }

    Item {
        id: holder
        anchors.fill: parent
        scale: 1 + 0.1 * Curves.transform(Curves.easeInOut, root.progress)
    }
}
