import QtQuick
import Tarnwick.Look

// A box in the accent gradient (left to right) with the soft accent shadow,
// or the larger raised one while `raised`; `shadowed: false` for none.
Rectangle {
    id: box

    property bool raised: false
    property bool shadowed: true

    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: LookTheme.gradients.accentGradient.colors[0] }
        GradientStop { position: 1; color: LookTheme.gradients.accentGradient.colors[1] }
    }

    DecoratedBox {
        anchors.fill: parent
        z: -1
        enabled: false
        visible: box.shadowed
        color: "transparent"
        radius: box.radius
        shadows: box.raised
            ? [{ color: LookTheme.colors.accentGlow, offsetX: 0, offsetY: 6, blurRadius: 28, spread: 0 }]
            : [{ color: LookTheme.colors.accentGlow, offsetX: 0, offsetY: 4, blurRadius: 20, spread: 0 }]
    }
}
