import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look

// In place of a step's buttons once the step is done.
Rectangle {
    objectName: "stepSuccessCard"
    implicitWidth: 360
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

        Rectangle {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            radius: 18
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.colors.accentGradient.colors[0] }
                GradientStop { position: 1; color: Theme.colors.accentGradient.colors[1] }
            }
            Icon {
                anchors.centerIn: parent
                name: "check"
                size: 18
                color: "white"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: qsTr("Successfully Enabled")
                font: Theme.textStyles.titleSmall.font
                color: Theme.colors.textPrimary
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("You can proceed to the next step")
                font: Theme.textStyles.bodySmall.font
                color: Theme.colors.textSecondary
                wrapMode: Text.Wrap
            }
        }
    }
}
