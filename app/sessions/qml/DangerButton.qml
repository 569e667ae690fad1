import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// An action that destroys something: a box in the danger colour with its
// label in the page colour. `activated` follows a click, Space or Enter.
T.AbstractButton {
    id: control

    property real radius: 12

    signal activated()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 22
    rightPadding: 22
    topPadding: 12
    bottomPadding: 12
    font: Theme.textStyles.button.font
    implicitWidth: label.implicitWidth + leftPadding + rightPadding
    implicitHeight: label.implicitHeight + topPadding + bottomPadding

    onClicked: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()

    Rectangle {
        anchors.fill: parent
        radius: control.radius
        color: Theme.colors.error
        opacity: control.hovered ? 0.88 : 1
        Behavior on opacity { NumberAnimation { duration: Motion.fast } }
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: control.text
        font: control.font
        color: Theme.colors.background
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    FocusRing {
        controlRadius: control.radius
        shown: control.visualFocus
    }
}
