import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// The square "add" beside an override input: the accent tint with a 25 %
// accent line, the accent at 20 % with a 50 % line under the pointer.
T.AbstractButton {
    id: button

    property color tone: Theme.colors.accent
    property color tint: Theme.colors.accentSoft

    signal tapped()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: 46
    implicitHeight: 46

    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()
    Accessible.name: qsTr("Add")

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: button.hovered ? Qt.rgba(button.tone.r, button.tone.g, button.tone.b, 0.2) : button.tint
        border.width: 1
        border.color: Qt.rgba(button.tone.r, button.tone.g, button.tone.b, button.hovered ? 0.5 : 0.25)
        Behavior on color { ColorAnimation { duration: Motion.fast } }
        Behavior on border.color { ColorAnimation { duration: Motion.fast } }
    }
    Icon {
        anchors.centerIn: parent
        name: "add"
        size: 18
        color: button.tone
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    FocusRing {
        controlRadius: 12
        shown: button.visualFocus
    }
}
