import QtQuick
import Tarnwick.Look
import QtQuick.Templates as T

// A second action beside the primary one: an outlined box whose fill, line
// and label take the accent under the pointer. `activated` follows a click,
// Space or Enter.
T.AbstractButton {
    id: control

    property real radius: 12

    signal activated()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 24
    rightPadding: 24
    topPadding: 14
    bottomPadding: 14
    font: LookTheme.fonts.buttonLarge || Qt.font({ family: "Outfit", pixelSize: 16, weight: 600 })
    implicitWidth: label.implicitWidth + leftPadding + rightPadding
    implicitHeight: label.implicitHeight + topPadding + bottomPadding

    onClicked: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()

    Rectangle {
        anchors.fill: parent
        radius: control.radius
        color: control.hovered ? LookTheme.colors.accentSoft : "transparent"
        border.width: 1
        border.color: control.hovered ? LookTheme.colors.borderStrong : LookTheme.colors.border
        Behavior on color { ColorAnimation { duration: Motion.normal } }
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: control.text
        font: control.font
        color: control.hovered ? LookTheme.colors.accent : LookTheme.colors.textSecondary
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    FocusRing {
        controlRadius: control.radius
        shown: control.visualFocus
    }
}
