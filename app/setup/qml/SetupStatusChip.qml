import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// The step's state in a small rounded chip: accent with a check once done,
// the warning colours with an attention icon before.
Rectangle {
    id: chip

    property bool done: false
    property string text
    readonly property color shade: done ? Theme.colors.accent : Theme.colors.warning

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: done ? Theme.colors.accentSoft : Theme.colors.warningSoft
    border.width: 1
    border.color: done ? Theme.colors.accentBorder : Theme.colors.warningBorder

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.done ? "check" : "warningRounded"
            size: 13
            color: chip.shade
        }
        Text {
            objectName: "setupStatusChipText"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            font: Theme.textStyles.caption.font
            color: chip.shade
        }
    }
}
