import QtQuick
import Tarnwick.Foundation

// Shown while the local database cannot be used, so a damaged file is reported
// instead of failing quietly.
Rectangle {
    id: banner

    property string message

    visible: message.length > 0
    implicitHeight: label.implicitHeight + 28
    radius: 12
    color: Theme.colors.errorSoft
    border.width: 1
    border.color: Theme.colors.errorBorder

    Text {
        id: label
        anchors.fill: parent
        anchors.margins: 14
        wrapMode: Text.Wrap
        text: qsTr("Your saved data could not be opened. Nothing was deleted. Details: %1").arg(banner.message)
        font: Theme.textStyles.bodySmall.font
        color: Theme.colors.error
    }
}
