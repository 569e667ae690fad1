import QtQuick
import Tarnwick.Look

// A message at the bottom of the window for a while (4 s unless told): it
// slides and fades in, stays, fades out and then calls `dismissed`. Shown by
// `Feedback.showSnackBar`, which places it over the whole window so that it
// outlives the screen that asked for it; a click on it dismisses it early.
Item {
    id: root

    property string message: ""
    property int duration: 4000
    property bool dark: LookTheme.dark
    property color surfaceRaised: LookTheme.colors.surfaceRaised
    property color border: LookTheme.colors.borderStrong
    property color textPrimary: LookTheme.colors.textPrimary
    property font messageFont: LookTheme.fonts.bodySmall !== undefined
        ? LookTheme.fonts.bodySmall
        : Qt.font({ family: "Outfit", pixelSize: 13, weight: 400 })

    // 0 hidden, 1 shown.
    property real progress: 0
    readonly property bool dismissing: _dismissing
    property bool _dismissing: false

    signal dismissed()

    objectName: "snackBar"
    implicitHeight: box.height + 24

    function show() {
        _dismissing = false
        backward.stop()
        forward.start()
        showTimer.restart()
    }

    function dismiss() {
        if (_dismissing)
            return
        _dismissing = true
        showTimer.stop()
        forward.stop()
        backward.duration = Math.max(1, Math.round(200 * progress))
        backward.start()
    }

    NumberAnimation {
        id: forward
        target: root
        property: "progress"
        to: 1
        duration: 250
        easing.type: Easing.BezierSpline
        easing.bezierCurve: Motion.easeOutCubic
    }
    NumberAnimation {
        id: backward
        target: root
        property: "progress"
        to: 0
        onFinished: root.dismissed()
    }
    Timer {
        id: showTimer
        interval: root.duration
        onTriggered: root.dismiss()
    }

    DecoratedBox {
        id: box
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.height - height - 24
        width: Math.min(label.implicitWidth + 40, Math.max(0, Math.min(560, root.width - 48)))
        height: label.height + 28
        opacity: root.progress
        color: root.surfaceRaised
        borderColor: root.border
        radius: 12
        shadows: Decorations.dialogShadow(root.dark)
        transform: Translate { y: (1 - root.progress) * 16 }

        Text {
            id: label
            objectName: "snackBarText"
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            width: box.width - 40
            text: root.message
            wrapMode: Text.Wrap
            font: root.messageFont
            lineHeight: 1.4
            color: root.textPrimary
        }

        TapHandler {
            onTapped: root.dismiss()
        }
    }
}
