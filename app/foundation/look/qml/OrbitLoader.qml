import QtQuick
import Tarnwick.Look

// The full-page loading mark of the focus screens: an 80 × 80 orbit driven
// by one repeating 2.4 s cycle.
Item {
    id: root

    property color accent: LookTheme.colors.accent
    property color border: LookTheme.colors.border
    property color accentGlow: LookTheme.colors.accentGlow
    property bool running: visible && WindowShowing.shown
    property real value: 0
    readonly property real angle: 2 * Math.PI * value
    readonly property real pulse: 0.5 + 0.5 * Math.sin(angle)

    implicitWidth: 80
    implicitHeight: 80

    NumberAnimation on value {
        from: 0; to: 1; duration: 2400
        loops: Animation.Infinite
        running: root.running
    }

    OrbitLoaderPainter {
        // The glow reaches past the 80 × 80 canvas.
        anchors.centerIn: parent
        bleed: 48
        width: 80 + 2 * bleed
        height: 80 + 2 * bleed
        pulse: root.pulse
        angle: root.angle
        arcColor: root.accent
        ringColor: root.border
        glowColor: root.accentGlow
    }
}
