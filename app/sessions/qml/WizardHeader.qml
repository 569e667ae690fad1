import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// The wizard's top bar: the title, and the theme switch at the end. It stands
// in for the shared HeaderBar until that lands; the page then
// uses HeaderBar { title: ... } in its place.
Item {
    id: header

    property string title

    implicitHeight: 60

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }
    Text {
        objectName: "wizardTitle"
        x: 24
        anchors.verticalCenter: parent.verticalCenter
        text: header.title
        font.family: Theme.textStyles.label.family
        font.pixelSize: 15
        font.weight: Theme.textStyles.label.weight
        font.letterSpacing: 0.2
        color: Theme.colors.textPrimary
    }
    ThemeToggleButton {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        dark: Theme.isDarkMode
        onChangeRequested: Theme.toggle()
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.colors.border
    }
}
