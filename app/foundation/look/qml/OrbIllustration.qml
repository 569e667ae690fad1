import QtQuick
import Tarnwick.Look

// The animated orb with its floating marks. Fills the box it is given.
// `emphasis` gives stronger tints and an extra slow pulse; `speedFactor`
// scales the slowest motion (180 s divided by the factor).
Item {
    id: root

    property bool emphasis: false
    property real speedFactor: 1.0
    property bool dark: LookTheme.dark
    property color accent: LookTheme.colors.accent
    property bool running: visible

    // The cycles' values, 0 … 1: 7 s, 180 s / speedFactor and (with emphasis) 4 s.
    property real pulse: 0
    property real drift: 0
    property real emphasisPulse: 0
    readonly property int driftDuration: Math.round(180000 / Math.max(speedFactor, 0.0001))

    implicitWidth: 320
    implicitHeight: 320

    NumberAnimation on pulse {
        from: 0; to: 1; duration: 7000
        loops: Animation.Infinite
        running: root.running
    }

    NumberAnimation on drift {
        from: 0; to: 1; duration: root.driftDuration
        loops: Animation.Infinite
        running: root.running
    }

    NumberAnimation on emphasisPulse {
        from: 0; to: 1; duration: 4000
        loops: Animation.Infinite
        running: root.running && root.emphasis
    }

    OrbPainter {
        anchors.fill: parent
        accent: root.accent
        dark: root.dark
        emphasis: root.emphasis
        pulse: root.pulse
        drift: root.drift
        emphasisPulse: root.emphasisPulse
    }
}
