import QtQuick
import Tarnwick.Look
import QtQuick.Controls

// The frame of a dialog over the whole window: a raised box (corner radius 16,
// 1 px line) kept 40 px from the window's sides and 32 px from its top and
// bottom, at most `maxWidth` wide and `maxHeightRatio` of the window high,
// over a barrier of black at 55 %. Esc closes it, and so does a click on the
// barrier unless `closePolicy` says otherwise. When it closes, the keyboard
// goes back to `returnFocus`. A key already held when it opens never presses
// its controls. While `covered` it hides, barrier and all.
Popup {
    id: frame

    property real maxWidth: 720
    property real maxHeightRatio: 0.85
    property bool fades: true
    property Item returnFocus: null
    // Set while a dialog opened from this one shows over it: one dialog
    // shows at a time, and this one comes back as it was.
    property bool covered: false

    opacity: covered ? 0 : 1

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: parent ? Math.min(maxWidth, parent.width - 80) : maxWidth
    height: parent ? Math.min(parent.height - 64, parent.height * maxHeightRatio) : 600
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }

    enter: fades ? fadeIn : null
    exit: fades ? fadeOut : null

    readonly property Transition fadeIn: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.fast }
    }
    readonly property Transition fadeOut: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 }
    }

    onClosed: if (returnFocus) returnFocus.forceActiveFocus(Qt.PopupFocusReason)

    HeldKeyGuard {
        window: frame.parent ? frame.parent.Window.window : null
        active: frame.visible
    }

    background: Rectangle {
        color: LookTheme.colors.surfaceRaised
        radius: 16
        border.width: 1
        border.color: LookTheme.colors.border
    }
}
