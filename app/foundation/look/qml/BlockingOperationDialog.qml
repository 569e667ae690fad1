import QtQuick
import QtQuick.Templates as T
import Tarnwick.Look

// A dialog the user cannot close that runs one operation after its first
// frame and then closes itself, handing over { value } or
// { failed: true, error, stack } through `completed`.
T.Popup {
    id: root

    property string title: ""
    property string message: ""
    property var operation: null  // a function; may return a promise
    property bool dark: LookTheme.dark
    property color surfaceRaised: LookTheme.colors.surfaceRaised
    property color border: LookTheme.colors.border
    property color accent: LookTheme.colors.accent
    property color textPrimary: LookTheme.colors.textPrimary
    property color barrier: LookTheme.colors.barrier
    property font titleFont: LookTheme.fonts.title !== undefined
        ? LookTheme.fonts.title
        : Qt.font({ family: "Outfit", pixelSize: 18, weight: 700, letterSpacing: -0.2 })
    property font messageFont: LookTheme.fonts.body !== undefined
        ? LookTheme.fonts.body
        : Qt.font({ family: "Outfit", pixelSize: 14, weight: 400, letterSpacing: 0.1 })

    readonly property bool started: _started
    property bool _started: false
    property bool _alive: true

    signal completed(var outcome)

    modal: true
    dim: true
    closePolicy: T.Popup.NoAutoClose
    anchors.centerIn: parent
    padding: 24
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    T.Overlay.modal: Rectangle { color: root.barrier }

    background: DecoratedBox {
        color: root.surfaceRaised
        borderColor: root.border
        radius: 16
        shadows: root.dark ? [] : Decorations.dialogShadow(false)
    }

    contentItem: Column {
        spacing: 16

        Text {
            text: root.title
            font: root.titleFont
            color: root.textPrimary
            lineHeight: 1.3
        }

        Row {
            spacing: 16
            width: Math.min(360, implicitWidth)

            ProgressSpinner {
                id: spinner
                width: 26
                height: 26
                anchors.verticalCenter: parent.verticalCenter
                strokeWidth: 2.6
                accent: root.accent
                track: root.surfaceRaised
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 360 - spinner.width - 16)
                text: root.message
                wrapMode: Text.Wrap
                font: root.messageFont
                lineHeight: 1.55
                color: root.textPrimary
            }
        }

        // Reaches the window, whose first drawn frame starts the operation.
        Item { id: probe; width: 0; height: 0 }
    }

    function _finish(outcome) {
        // Dropped when the dialog went away meanwhile.
        if (!_alive || !visible)
            return
        completed(outcome)
        close()
    }

    function _runOperation() {
        if (_started || !_alive)
            return
        _started = true
        let result
        try {
            result = operation ? operation() : undefined
        } catch (e) {
            _finish({ failed: true, error: e, stack: e && e.stack !== undefined ? e.stack : "" })
            return
        }
        if (result !== null && result !== undefined && typeof result.then === "function") {
            result.then(value => _finish({ failed: false, value: value }),
                        e => _finish({ failed: true, error: e, stack: e && e.stack !== undefined ? e.stack : "" }))
        } else {
            _finish({ failed: false, value: result })
        }
    }

    function _startAfterFirstFrame() {
        const w = probe.Window.window
        if (!w) {
            Qt.callLater(_runOperation)
            return
        }
        const once = function() {
            w.frameSwapped.disconnect(once)
            // Leave the frame's signal before running anything.
            Qt.callLater(root._runOperation)
        }
        w.frameSwapped.connect(once)
        w.requestUpdate()
    }

    onOpened: _startAfterFirstFrame()
    Component.onDestruction: _alive = false
}
