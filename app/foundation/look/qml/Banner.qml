import QtQuick
import Tarnwick.Look

// A message across the form: an icon and a line of text on a tinted box
// with a line in the tone's colour (the error tone unless told otherwise).
Rectangle {
    id: banner

    property string text
    property string icon: "error"
    property color tone: LookTheme.colors.error
    property color fill: LookTheme.colors.errorSoft

    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: fill
    border.width: 1
    border.color: tone

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 16
        spacing: 10
        Icon {
            name: banner.icon
            size: 18
            color: banner.tone
        }
        Text {
            text: banner.text
            font: LookTheme.fonts.bodySmall || Qt.font({ family: "Outfit", pixelSize: 13 })
            color: banner.tone
        }
    }
}
