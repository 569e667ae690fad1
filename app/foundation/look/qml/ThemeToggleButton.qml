import QtQuick
import Tarnwick.Look

// The light/dark switch. `dark` is the current flag; a click asks for the
// opposite through `changeRequested`, and the switch animates on its own
// timing when the flag changes.
Item {
    id: root

    property bool dark: LookTheme.dark
    property color accent: LookTheme.colors.accent
    property color surfaceRaised: LookTheme.colors.surfaceRaised
    property color border: LookTheme.colors.border
    property color textPrimary: LookTheme.colors.textPrimary

    // The two controllers' values (linear, 0 … 1).
    property real positionValue: 0
    property real darknessValue: 0
    readonly property real position: Math.min(1, Math.max(0, Curves.transform(Curves.toggleKnob, positionValue)))
    readonly property real darkness: darknessValue
    readonly property real turns: 0.5 * Curves.transform(Curves.toggleRotation, darknessValue)
    readonly property bool animating: positionAnimation.running || darknessAnimation.running
    readonly property string hint: dark ? "Switch to light mode" : "Switch to dark mode"

    signal changeRequested(bool dark)

    property bool _ready: false

    implicitWidth: 56
    implicitHeight: 28

    function _run(animation, fullDuration, current, target) {
        animation.stop()
        animation.to = target
        // A controller that is part-way covers only what is left of its run.
        animation.duration = Math.round(fullDuration * Math.abs(target - current))
        animation.start()
    }

    onDarkChanged: {
        if (!_ready)
            return
        const target = dark ? 1 : 0
        _run(positionAnimation, 400, positionValue, target)
        _run(darknessAnimation, 500, darknessValue, target)
    }

    Component.onCompleted: {
        positionValue = dark ? 1 : 0
        darknessValue = dark ? 1 : 0
        _ready = true
    }

    NumberAnimation { id: positionAnimation; target: root; property: "positionValue" }
    NumberAnimation { id: darknessAnimation; target: root; property: "darknessValue" }

    ThemeTogglePainter {
        id: painter
        // The knob's glow spills past the track.
        anchors.fill: parent
        anchors.margins: -bleed
        bleed: 40
        position: root.position
        darkness: root.darkness
        turns: root.turns
        glowColor: root.accent
        stars: makeStars(42)
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: root.changeRequested(!root.dark)
    }

    HoverHint {
        visible: hover.hovered
        text: root.hint
        surfaceRaised: root.surfaceRaised
        border: root.border
        textPrimary: root.textPrimary
    }
}
