import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// One always-allow or always-block entry: the host in the list's colour and
// a close mark that removes it.
Rectangle {
    id: chip

    property string text
    property color tone: Theme.colors.accent
    property alias closeName: close.objectName

    signal removeRequested()

    implicitWidth: row.implicitWidth + 22
    implicitHeight: 32
    radius: 10
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.1)
    border.width: 1
    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.3)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            font.family: Theme.textStyles.bodySmall.family
            font.pixelSize: 13
            font.weight: 600
            color: chip.tone
        }
        IconButton {
            id: close
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            iconName: "close"
            iconSize: 14
            idleTint: chip.tone
            hoverTint: chip.tone
            hoverFill: Qt.rgba(chip.tone.r, chip.tone.g, chip.tone.b, 0.15)
            hint: qsTr("Remove")
            onActivated: chip.removeRequested()
        }
    }
}
