import QtQuick
import Tarnwick.Look

// Fades its content in while it rises by `factor` of its height, over 700 ms
// with an ease-out curve, once, when it appears.
Item {
    id: root

    property real factor: 0.15
    property real progress: 0
    readonly property real eased: Curves.transform(Curves.easeOut, progress)
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    NumberAnimation on progress {
        from: 0; to: 1; duration: 700
    }

    Item {
        id: holder
        anchors.fill: parent
        opacity: root.eased
        transform: Translate { y: (1 - root.eased) * root.factor * root.height }
    }
}
