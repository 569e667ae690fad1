import QtQuick
import Tarnwick.Foundation

// The box shadows of the look module under a box of the parent's size, when
// that module is part of the build; nothing otherwise.
Loader {
    id: layer

    property real radius: 0
    // "soft" (blur 20, offset 0,4) or "raised" (blur 28, offset 0,6), in the accent glow colour.
    property string kind: "soft"
    readonly property url boxFile: "qrc:/qt/qml/Tarnwick/Look/qml/DecoratedBox.qml"
    readonly property var shadows: kind === "raised"
        ? [{ color: Theme.colors.accentGlow, offsetX: 0, offsetY: 6, blurRadius: 28, spread: 0 }]
        : [{ color: Theme.colors.accentGlow, offsetX: 0, offsetY: 4, blurRadius: 20, spread: 0 }]

    anchors.fill: parent
    z: -1
    enabled: false
    active: RootScope.hasQmlFile(boxFile)
    source: active ? boxFile : ""
    onLoaded: {
        item.color = "transparent"
        item.radius = Qt.binding(() => layer.radius)
        item.shadows = Qt.binding(() => layer.shadows)
    }
}
