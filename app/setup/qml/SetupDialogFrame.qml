import QtQuick
import QtQuick.Controls
import Tarnwick.Look

// The frame the set-up and browser dialogs share: the look's dialog frame
// (surface colour, 1 px border, radius 16, no shadow) entering once over
// 350 ms, scaling about its centre on an ease-out-expo curve while it fades
// in on an ease-in curve.
DialogFrame {
    id: frame

    fades: false
    enter: Transition {
        NumberAnimation {
            property: "scale"; from: 0; to: 1; duration: frame.entranceDuration
            easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutExpo
        }
        NumberAnimation {
            property: "opacity"; from: 0; to: 1; duration: frame.entranceDuration
            easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeIn
        }
    }
    exit: fadeOut

    readonly property int entranceDuration: 350
}
