import QtQuick
import Tarnwick.Look
import QtQuick.Controls
import QtQuick.Templates as T

// The main action: a box in the accent gradient with its label in the page
// colour, lifted by 1 px under the pointer. While `busy` it shows a spinner on
// a flat fill and ignores presses. `activated` follows a click, Space or Enter.
T.AbstractButton {
    id: control

    property bool busy: false
    property real radius: 10
    // The soft accent shadow, the larger raised one while hovered.
    property bool shadowed: true
    property int motionDuration: Motion.fast
    property color labelColor: LookTheme.colors.background
    // Shown while busy in place of the default indicator, when set.
    property Component busyMark: null
    readonly property bool lifted: hovered && !busy

    signal activated()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 18
    rightPadding: 18
    topPadding: 10
    bottomPadding: 10
    font: LookTheme.fonts.button || Qt.font({ family: "Outfit", pixelSize: 14, weight: 600 })
    implicitWidth: label.implicitWidth + leftPadding + rightPadding
    implicitHeight: label.implicitHeight + topPadding + bottomPadding

    onClicked: if (!busy) activated()
    Keys.onReturnPressed: if (!busy) activated()
    Keys.onEnterPressed: if (!busy) activated()

    transform: Translate {
        y: control.lifted ? -1 : 0
        Behavior on y { NumberAnimation { duration: control.motionDuration } }
    }

    AccentBox {
        anchors.fill: parent
        radius: control.radius
        visible: !control.busy
        shadowed: control.shadowed
        raised: control.lifted
    }
    Rectangle {
        anchors.fill: parent
        radius: control.radius
        visible: control.busy
        color: LookTheme.colors.surfaceRaised
    }
    Text {
        id: label
        anchors.centerIn: parent
        visible: !control.busy
        text: control.text
        font: control.font
        color: control.labelColor
    }
    BusyIndicator {
        anchors.centerIn: parent
        visible: control.busy && !control.busyMark
        running: visible
        width: 20
        height: 20
    }
    Loader {
        anchors.centerIn: parent
        active: control.busy && control.busyMark !== null
        sourceComponent: control.busyMark
    }
    HoverHandler {
        cursorShape: control.busy ? Qt.WaitCursor : Qt.PointingHandCursor
    }
    FocusRing {
        controlRadius: control.radius
        shown: control.visualFocus
    }
}
