import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look

// The close-browsers dialog's heading: an accent tile with a globe, the
// question and why it is asked.
RowLayout {
    spacing: 16

    Rectangle {
        Layout.alignment: Qt.AlignTop
        implicitWidth: 44
        implicitHeight: 44
        radius: 12
        color: Theme.colors.accent

        Icon {
            anchors.centerIn: parent
            name: "public"
            size: 22
            color: Theme.colors.background
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        Text {
            Layout.fillWidth: true
            text: qsTr("Close running browsers?")
            wrapMode: Text.Wrap
            font: Theme.textStyles.title.font
            color: Theme.colors.textPrimary
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Recommended for a clean focus session.")
            wrapMode: Text.Wrap
            font: Theme.textStyles.bodySmall.font
            color: Theme.colors.textSecondary
        }
    }
}
