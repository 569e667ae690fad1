import QtQuick
import Tarnwick.Look
import QtQuick.Templates as T

// A text-only action. Plain, it is a link in `color`; `boxed`, it is a small
// box (10 × 6 padding) that lights up under the pointer, with an optional
// icon before the label. `activated` follows a click, Space or Enter.
T.AbstractButton {
    id: control

    property string iconName
    property bool boxed: false
    property color color: LookTheme.textColors.link || LookTheme.colors.accent
    property color hoverColor: color
    readonly property color tint: hovered ? hoverColor : color

    signal activated()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    font: LookTheme.fonts.link || Qt.font({ family: "Outfit", pixelSize: 14, weight: 600 })
    implicitWidth: boxed ? row.implicitWidth + 20 : row.implicitWidth
    implicitHeight: boxed ? row.implicitHeight + 12 : row.implicitHeight

    onClicked: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()

    Rectangle {
        anchors.fill: parent
        visible: control.boxed
        radius: 6
        color: control.hovered ? LookTheme.colors.surfaceHover : "transparent"
        border.width: 1
        border.color: control.hovered ? LookTheme.colors.border : "transparent"
        Behavior on color { ColorAnimation { duration: Motion.fast } }
        Behavior on border.color { ColorAnimation { duration: Motion.fast } }
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.iconName.length > 0
            name: control.iconName
            size: 13
            color: control.tint
            Behavior on color { ColorAnimation { duration: Motion.fast } }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.tint
            Behavior on color { ColorAnimation { duration: Motion.fast } }
        }
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    FocusRing {
        controlRadius: control.boxed ? 6 : 4
        shown: control.visualFocus
    }
}
