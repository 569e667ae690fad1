import QtQuick
import QtQuick.Shapes
import Tarnwick.Foundation
import Tarnwick.Look

// The running session's backdrop: soft radial glows of the accent colour that
// drift slowly about the page. Wide and strong in the dark theme, faint and
// tighter in the light one, where the page is bright already.
Item {
    id: root

    property color accent: Theme.colors.accent
    property bool dark: Theme.isDarkMode
    property real phase: 0
    property bool running: visible && WindowShowing.shown

    enabled: false

    // The one motion: a full drift takes 40 s. The glows move a few pixels a
    // second and their edges are far too soft for such a step to show, so one
    // step a second draws them as smoothly as every frame would. `sync()`
    // steps now, so that the steps share the frames of a clock on the page.
    readonly property int driftDuration: 40000
    function sync() {
        if (!running)
            return
        drift.restart()
        _step()
    }
    function _step() {
        phase = (phase + drift.interval / driftDuration) % 1
    }
    Timer {
        id: drift
        interval: 1000
        repeat: true
        running: root.running
        onTriggered: root._step()
    }

    readonly property real turn: 2 * Math.PI * phase
    readonly property real reach: Math.max(width, height)

    Glow {
        cx: root.width * (0.22 + 0.05 * Math.sin(root.turn))
        cy: root.height * (0.18 + 0.06 * Math.cos(root.turn))
        radius: root.reach * (root.dark ? 0.48 : 0.38)
        strength: root.dark ? 0.20 : 0.10
        tint: root.accent
    }
    Glow {
        cx: root.width * (0.80 + 0.05 * Math.cos(root.turn))
        cy: root.height * (0.78 + 0.05 * Math.sin(root.turn))
        radius: root.reach * (root.dark ? 0.42 : 0.32)
        strength: root.dark ? 0.16 : 0.08
        tint: root.accent
    }
    Glow {
        cx: root.width * (0.5 + 0.08 * Math.sin(root.turn + 2))
        cy: root.height * 0.5
        radius: root.reach * (root.dark ? 0.30 : 0.22)
        strength: root.dark ? 0.10 : 0.05
        tint: root.accent
    }

    component Glow: Shape {
        id: glow

        property real cx
        property real cy
        property real radius
        property real strength
        property color tint

        x: cx - radius
        y: cy - radius
        width: 2 * radius
        height: 2 * radius

        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: glow.radius; centerY: glow.radius; centerRadius: glow.radius
                focalX: glow.radius; focalY: glow.radius
                // A bell-shaped fall-off: no edge where the eye would see a ring.
                GradientStop { position: 0; color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, glow.strength) }
                GradientStop { position: 0.25; color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, glow.strength * 0.8) }
                GradientStop { position: 0.5; color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, glow.strength * 0.45) }
                GradientStop { position: 0.75; color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, glow.strength * 0.15) }
                GradientStop { position: 1; color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, 0) }
            }
            PathAngleArc {
                centerX: glow.radius; centerY: glow.radius
                radiusX: glow.radius; radiusY: glow.radius
                startAngle: 0; sweepAngle: 360
            }
        }
    }
}
