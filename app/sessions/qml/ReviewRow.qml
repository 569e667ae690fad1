import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// One line of the review: a card with the row's icon on a tinted square,
// the title and its lines, and "Edit" at the end.
DecoratedBox {
    id: row

    property string iconName
    property color tone: Theme.colors.accent
    property string title
    property var lines: []
    property alias editName: edit.objectName

    signal editRequested()

    decoration: Decorations.cardDecoration(Theme.colors, Theme.isDarkMode)
    implicitHeight: Math.max(content.implicitHeight, 40) + 32

    Rectangle {
        id: badge
        x: 16
        y: 16
        width: 40
        height: 40
        radius: 10
        color: Qt.rgba(row.tone.r, row.tone.g, row.tone.b, 0.12)
        Icon {
            anchors.centerIn: parent
            name: row.iconName
            size: 18
            color: row.tone
        }
    }
    Column {
        id: content
        anchors.left: badge.right
        anchors.leftMargin: 14
        anchors.right: edit.left
        anchors.rightMargin: 8
        y: 16
        spacing: 3

        Text {
            width: parent.width
            text: row.title
            font: Theme.textStyles.label.font
            color: Theme.colors.textPrimary
        }
        Repeater {
            model: row.lines
            Text {
                required property string modelData
                width: parent.width
                text: modelData
                wrapMode: Text.Wrap
                font: Theme.textStyles.bodySmall.font
                color: Theme.colors.textSecondary
            }
        }
    }
    IconButton {
        id: edit
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        iconName: "edit"
        iconSize: 16
        hint: qsTr("Edit")
        Accessible.name: qsTr("Edit") + " " + row.title
        onActivated: row.editRequested()
    }
}
