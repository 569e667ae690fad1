import QtQuick
import Tarnwick.Look
import QtQuick.Templates as T

// A square icon action: the icon centred in a box that takes `hoverFill`
// under the pointer, with an optional hover hint. `activated` follows a
// click, Space or Enter.
T.AbstractButton {
    id: control

    property string iconName
    property real iconSize: 18
    property real radius: 6
    property color hoverFill: LookTheme.colors.surfaceHover
    property color idleTint: LookTheme.colors.textMuted
    property color hoverTint: LookTheme.colors.textPrimary
    property string hint

    signal activated()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: 32
    implicitHeight: 32

    onClicked: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()

    Rectangle {
        anchors.fill: parent
        radius: control.radius
        color: control.hovered ? control.hoverFill : "transparent"
        Behavior on color { ColorAnimation { duration: Motion.fast } }
    }
    Icon {
        anchors.centerIn: parent
        name: control.iconName
        size: control.iconSize
        color: control.hovered ? control.hoverTint : control.idleTint
        Behavior on color { ColorAnimation { duration: Motion.fast } }
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    HoverHint {
        visible: control.hovered && control.hint.length > 0
        text: control.hint
    }
    FocusRing {
        controlRadius: control.radius
        shown: control.visualFocus
    }
}
