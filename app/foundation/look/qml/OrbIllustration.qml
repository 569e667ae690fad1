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
    // Only while someone can see it and is at the window: it rests, where it
    // stands, once nobody has used the window for a while.
    property bool running: visible && WindowShowing.attended
    // Steps a second: the fastest motion, the 7 s bob, moves a pixel or two
    // a step at this rate; every step is a frame of the whole window.
    property int stepsPerSecond: 4

    // The cycles' values, 0 … 1: 7 s, 180 s / speedFactor and (with emphasis) 4 s.
    property real pulse: 0
    property real drift: 0
    property real emphasisPulse: 0
    readonly property int driftDuration: Math.round(180000 / Math.max(speedFactor, 0.0001))

    implicitWidth: 320
    implicitHeight: 320

    // One clock for the three cycles, so that a step is one repaint. The
    // cycles go on from where they paused.
    property real _elapsed: 0
    property real _last: 0
    function _step() {
        const now = Date.now()
        // A long gap (the machine slept, say) moves the picture one step only.
        _elapsed += Math.min(now - _last, 2 * timer.interval)
        _last = now
        pulse = (_elapsed % 7000) / 7000
        drift = (_elapsed % driftDuration) / driftDuration
        emphasisPulse = emphasis ? (_elapsed % 4000) / 4000 : 0
    }
    Timer {
        id: timer
        interval: Math.round(1000 / Math.max(1, root.stepsPerSecond))
        repeat: true
        running: root.running
        onRunningChanged: if (running) root._last = Date.now()
        onTriggered: root._step()
    }

    // The picture is the square in the middle; a painter the size of a tall
    // or wide box would paint and upload empty texture at every step.
    OrbPainter {
        width: Math.min(parent.width, parent.height)
        height: width
        anchors.centerIn: parent
        accent: root.accent
        dark: root.dark
        emphasis: root.emphasis
        pulse: root.pulse
        drift: root.drift
        emphasisPulse: root.emphasisPulse
    }
}
