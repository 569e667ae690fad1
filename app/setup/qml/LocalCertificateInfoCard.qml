import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look

// Why installing the certificate authority is safe.
Rectangle {
    objectName: "localCertificateInfoCard"
    implicitWidth: 360
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Theme.colors.accentSoft
    border.width: 1
    border.color: Theme.colors.accentBorder

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        Icon {
            Layout.alignment: Qt.AlignTop
            name: "lock"
            size: 18
            color: Theme.colors.accent
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: qsTr("Fully local & private")
                font: Theme.textStyles.label.font
                color: Theme.colors.textPrimary
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("The Certificate is uniquely generated on your device and never leaves your machine.")
                font: Theme.textStyles.bodySmall.font
                color: Theme.colors.textSecondary
                wrapMode: Text.Wrap
            }
        }
    }
}
