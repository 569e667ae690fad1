import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look

// A reminder that quitting a browser loses what it has not saved.
Rectangle {
    implicitHeight: row.implicitHeight + 28
    radius: 12
    color: Theme.colors.accentSoft
    border.width: 1
    border.color: Theme.colors.accentBorder

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        Icon {
            Layout.alignment: Qt.AlignTop
            name: "info"
            size: 18
            color: Theme.colors.accent
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                Layout.fillWidth: true
                text: qsTr("Save any unsaved work first")
                wrapMode: Text.Wrap
                font: Qt.font({ family: Theme.fontFamily, pixelSize: 14, weight: 600 })
                color: Theme.colors.textPrimary
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("Tabs will be restored on next launch, but in-progress uploads, video calls, and forms without autosave may be lost.")
                wrapMode: Text.Wrap
                font: Theme.textStyles.bodySmall.font
                color: Theme.colors.textSecondary
                lineHeight: 1.3
            }
        }
    }
}
