import QtQuick
import QtQuick.Templates as T
import Tarnwick.Look

// A short message at the bottom of the window that goes by itself after
// `durationMs`. It takes neither the pointer nor the keyboard from the screen.
T.Popup {
    id: bar
    objectName: "snackBar"

    property string text: ""
    property int durationMs: 4000

    parent: T.Overlay.overlay
    modal: false
    focus: false
    closePolicy: T.Popup.NoAutoClose
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 24 : 0
    width: parent ? Math.min(560, parent.width - 48, implicitWidth) : implicitWidth
    leftPadding: 18
    rightPadding: 18
    topPadding: 13
    bottomPadding: 13
    implicitWidth: label.implicitWidth + leftPadding + rightPadding
    implicitHeight: label.implicitHeight + topPadding + bottomPadding

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.normal }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.fast }
    }

    onOpened: timer.restart()
    onClosed: destroy()

    Timer {
        id: timer
        interval: bar.durationMs
        onTriggered: bar.close()
    }

    background: DecoratedBox {
        color: LookTheme.colors.surfaceRaised
        borderColor: LookTheme.colors.border
        radius: 12
        shadows: Decorations.dialogShadow(LookTheme.dark)
    }

    contentItem: Text {
        id: label
        text: bar.text
        wrapMode: Text.Wrap
        font: LookTheme.fonts.bodySmall || Qt.font({ family: "Outfit", pixelSize: 13 })
        color: LookTheme.colors.textPrimary
    }
}
