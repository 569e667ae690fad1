import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look

// In place of the introduction once a browser refused or did not quit in time.
Rectangle {
    objectName: "browsersDidNotQuitNotice"

    implicitHeight: row.implicitHeight + 28
    radius: 12
    color: Theme.colors.warningSoft
    border.width: 1
    border.color: Theme.colors.warningBorder

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        Icon {
            Layout.alignment: Qt.AlignTop
            name: "warningRounded"
            size: 18
            color: Theme.colors.warning
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                Layout.fillWidth: true
                text: qsTr("Some browsers didn't quit")
                wrapMode: Text.Wrap
                font: Qt.font({ family: Theme.fontFamily, pixelSize: 14, weight: 600 })
                color: Theme.colors.textPrimary
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("They may be showing their own save/quit prompt or taking longer than expected. Respond to them in the browser window, then try again — or leave them open.")
                wrapMode: Text.Wrap
                font: Theme.textStyles.bodySmall.font
                color: Theme.colors.textSecondary
                lineHeight: 1.3
            }
        }
    }
}
