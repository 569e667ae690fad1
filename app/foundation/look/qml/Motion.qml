pragma Singleton
import QtQuick

// The motion of the shared look: easing curves in the form of
// `easing.bezierCurve` (with Easing.BezierSpline) and the durations.
QtObject {
    // Entrances, the tab indicator, page switches.
    readonly property var easeOutExpo: [0.16, 1.0, 0.3, 1.0, 1, 1]
    readonly property var easeOutCubic: [0.215, 0.61, 0.355, 1.0, 1, 1]
    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]
    readonly property var easeIn: [0.42, 0, 1, 1, 1, 1]

    // Hover and focus changes of small controls.
    readonly property int fast: 150
    // Buttons, fields, the theme change.
    readonly property int normal: 200
    // The tab indicator's glide and an incoming page.
    readonly property int glide: 350
    // A screen's form fading in.
    readonly property int entrance: 600
}
