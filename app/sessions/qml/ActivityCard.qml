import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// An activity of the intent step (corner radius 14, changing over 150 ms):
// an icon in a small box, the label and the description, and a trailing check
// while selected. Selected: the accent tint with an accent line and a soft
// glow; else the neutral surface with the shared card shadows.
T.AbstractButton {
    id: card

    property string iconName
    property string label
    property string description
    property bool selected: false
    readonly property var colors: Theme.colors

    signal tapped()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: 72

    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()

    Accessible.name: label
    Accessible.description: description
    Accessible.checkable: true
    Accessible.checked: selected

    DecoratedBox {
        anchors.fill: parent
        radius: 14
        color: card.selected ? card.colors.accentSoft : card.hovered ? card.colors.surfaceHover : card.colors.surface
        borderColor: card.selected ? card.colors.accent : card.hovered ? card.colors.borderStrong : card.colors.border
        shadows: card.selected ? Decorations.softShadow(card.colors) : Decorations.cardShadows(Theme.isDarkMode)
        Behavior on color { ColorAnimation { duration: Motion.fast } }
        Behavior on borderColor { ColorAnimation { duration: Motion.fast } }
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        Rectangle {
            width: 40
            height: 40
            radius: 10
            anchors.verticalCenter: parent.verticalCenter
            color: card.selected ? Qt.rgba(card.colors.accent.r, card.colors.accent.g, card.colors.accent.b, 0.14)
                                 : card.colors.surfaceRaised
            Behavior on color { ColorAnimation { duration: Motion.fast } }
            Icon {
                anchors.centerIn: parent
                name: card.iconName
                size: 20
                color: card.selected ? card.colors.accent : card.colors.textMuted
                Behavior on color { ColorAnimation { duration: Motion.fast } }
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 40 - parent.spacing - (check.visible ? check.width + parent.spacing : 0)
            spacing: 2
            Text {
                width: parent.width
                text: card.label
                maximumLineCount: 2
                elide: Text.ElideRight
                wrapMode: Text.Wrap
                font: Theme.textStyles.label.font
                color: card.selected ? card.colors.accent : card.colors.textPrimary
            }
            Text {
                width: parent.width
                text: card.description
                maximumLineCount: 2
                elide: Text.ElideRight
                wrapMode: Text.Wrap
                font: Theme.textStyles.bodySmall.font
                color: card.colors.textMuted
            }
        }
        Icon {
            id: check
            visible: card.selected
            anchors.verticalCenter: parent.verticalCenter
            name: "checkCircleRounded"
            size: 18
            color: card.colors.accent
        }
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    FocusRing {
        controlRadius: 14
        shown: card.visualFocus
    }
}
