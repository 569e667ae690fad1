import QtQuick
import Tarnwick.Foundation

// "Legal & Licenses": a small text button that opens the legal dialog.
Rectangle {
    id: button

    readonly property var colors: Theme.colors
    readonly property bool hovered: mouse.containsMouse
    readonly property color tint: hovered ? colors.textPrimary : colors.textMuted

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 12
    radius: 6
    color: hovered ? colors.surfaceHover : "transparent"
    border.width: 1
    border.color: hovered ? colors.border : "transparent"
    Behavior on color { ColorAnimation { duration: 150 } }
    Behavior on border.color { ColorAnimation { duration: 150 } }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: IconGlyphs.glyph(0xF7AD, 0xE90E)
            font.family: "MaterialIcons"
            font.pixelSize: 13
            color: button.tint
            Behavior on color { ColorAnimation { duration: 150 } }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Legal & Licenses")
            font.family: Theme.textStyles.captionMuted.family
            font.pixelSize: Theme.textStyles.captionMuted.pixelSize
            font.letterSpacing: Theme.textStyles.captionMuted.letterSpacing
            font.weight: 600
            color: button.tint
            Behavior on color { ColorAnimation { duration: 150 } }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: Legal.showLegalDialog(button)
    }
}
