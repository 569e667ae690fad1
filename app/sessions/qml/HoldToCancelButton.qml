import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// The button that ends a session early when held: a progress ring round a
// circle that holds its label. `held` is true while the pointer holds it, or
// Space or Enter does; the ring shows `progress` (0 to 1).
T.AbstractButton {
    id: control

    property real progress: 0
    property string label
    property bool holding: false
    // The keyboard's hold. Auto-repeated key events are not new presses:
    // X11 sends a release with each repeat, which must not end the hold.
    property bool keyHeld: false
    readonly property bool held: pressed || keyHeld
    readonly property real shownProgress: Math.max(0, Math.min(1, progress))
    readonly property var colors: Theme.colors

    signal holdStarted()
    signal holdEnded()

    implicitWidth: 180
    implicitHeight: 180
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: label
    Accessible.description: qsTr("Hold to end the focus session early")

    onHeldChanged: held ? holdStarted() : holdEnded()
    onActiveFocusChanged: if (!activeFocus) keyHeld = false

    function holdKey(key) {
        return key === Qt.Key_Space || key === Qt.Key_Return || key === Qt.Key_Enter
    }
    Keys.onPressed: (event) => {
        if (!holdKey(event.key))
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            keyHeld = true
    }
    Keys.onReleased: (event) => {
        if (!holdKey(event.key))
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            keyHeld = false
    }

    // The ring's tip glow spills past its 180 points.
    FocusProgressRingPainter {
        anchors.centerIn: parent
        width: control.width + 2 * bleed
        height: control.height + 2 * bleed
        bleed: 14
        progress: control.shownProgress
        trackColor: control.colors.borderStrong
        firstColor: control.colors.accent
        secondColor: control.colors.accentHover
    }

    Rectangle {
        id: circle
        anchors.centerIn: parent
        width: 144
        height: 144
        radius: width / 2
        color: control.holding ? Qt.tint(control.colors.surface, Qt.rgba(control.colors.accent.r, control.colors.accent.g, control.colors.accent.b, 0.14))
                               : (control.hovered ? control.colors.surfaceHover : control.colors.surface)
        border.width: 2
        border.color: Qt.tint(control.colors.border, Qt.rgba(control.colors.accent.r, control.colors.accent.g, control.colors.accent.b, control.holding ? 0.35 + 0.65 * control.shownProgress : 0))
        scale: control.holding ? 0.97 : 1
        Behavior on color { ColorAnimation { duration: Motion.fast } }
        Behavior on border.color { ColorAnimation { duration: Motion.fast } }
        Behavior on scale { NumberAnimation { duration: Motion.fast } }

        Text {
            objectName: "holdLabel"
            anchors.centerIn: parent
            width: parent.width - 28
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 4
            elide: Text.ElideRight
            text: control.label
            font: Qt.font({ family: Theme.textStyles.label.family, pixelSize: control.label.length > 24 ? 12 : 14,
                            weight: Theme.textStyles.label.weight })
            lineHeight: 1.2
            color: control.holding ? Qt.tint(control.colors.textSecondary, Qt.rgba(control.colors.accent.r, control.colors.accent.g, control.colors.accent.b, 0.3 + 0.7 * control.shownProgress))
                                   : control.colors.textSecondary
            Behavior on color { ColorAnimation { duration: Motion.fast } }
        }

        FocusRing {
            controlRadius: circle.radius
            shown: control.visualFocus
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
