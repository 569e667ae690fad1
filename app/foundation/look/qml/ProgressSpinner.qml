import QtQuick
import Tarnwick.Look
import QtQuick.Shapes

// An indeterminate circular progress mark: an accent arc turning over a track.
Item {
    id: root

    property color accent: LookTheme.colors.accent
    property color track: LookTheme.colors.surfaceRaised
    property real strokeWidth: 2.6
    property bool running: visible && WindowShowing.shown
    property real turn: 0

    implicitWidth: 26
    implicitHeight: 26

    NumberAnimation on turn {
        from: 0; to: 1; duration: 1400
        loops: Animation.Infinite
        running: root.running
    }

    Shape {
        anchors.fill: parent
        antialiasing: true
        layer.enabled: false

        ShapePath {
            strokeColor: root.track
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: root.width / 2; centerY: root.height / 2
                radiusX: (root.width - root.strokeWidth) / 2; radiusY: (root.height - root.strokeWidth) / 2
                startAngle: 0; sweepAngle: 360
            }
        }

        ShapePath {
            strokeColor: root.accent
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.width / 2; centerY: root.height / 2
                radiusX: (root.width - root.strokeWidth) / 2; radiusY: (root.height - root.strokeWidth) / 2
                startAngle: 360 * root.turn - 90
                sweepAngle: 100 + 160 * (0.5 - 0.5 * Math.cos(2 * Math.PI * root.turn))
            }
        }
    }
}
