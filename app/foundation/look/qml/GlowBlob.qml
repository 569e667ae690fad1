import QtQuick
import Tarnwick.Look

// A soft spot of colour for backdrops: a square of `size` at `alignment`
// (−1 … 1 on each axis of the area this item fills), unfilled, with one
// circular shadow. Ignores pointer input.
Item {
    id: root

    property color color: "transparent"
    property real size: 100
    property point alignment: Qt.point(0, 0)
    property real glowOpacity: 1

    enabled: false

    ShadowLayer {
        id: glow
        circle: true
        shadows: Decorations.glowBlobShadow(root.color, root.size, root.glowOpacity)
        x: (root.width - root.size) * (root.alignment.x + 1) / 2 - margin
        y: (root.height - root.size) * (root.alignment.y + 1) / 2 - margin
        width: root.size + 2 * margin
        height: root.size + 2 * margin
    }
}
