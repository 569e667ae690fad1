import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// "Begin" on the all-set page: a gradient pill that lifts and glows under
// the pointer and gives a little when pressed.
T.AbstractButton {
    id: control

    text: qsTr("Begin")
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: row.implicitWidth + 64
    implicitHeight: 52
    font: Theme.textStyles.buttonLarge.font
    scale: pressed ? 0.97 : 1
    transform: Translate { y: control.hovered ? -2 : 0; Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } } }
    Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.margins: -6
            radius: height / 2
            color: Theme.colors.accentGlow
            opacity: control.hovered ? 0.55 : 0.3
            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.colors.accentGradient.colors[0] }
                GradientStop { position: 1; color: Theme.colors.accentGradient.colors[1] }
            }
        }
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: "white"
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrowForward"
                size: 18
                color: "white"
            }
        }
    }

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
