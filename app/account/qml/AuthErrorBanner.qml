import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// One error across an account form: an error icon and the message, wrapped,
// on the error colour's tint with a line in its border shade.
Rectangle {
    id: banner

    property string text
    property real horizontalPadding: 14
    property real verticalPadding: 14
    property real iconSize: 20
    property real gap: 10

    implicitHeight: Math.max(icon.height, message.implicitHeight) + 2 * verticalPadding
    radius: 12
    color: Qt.rgba(Theme.colors.error.r, Theme.colors.error.g, Theme.colors.error.b, 0.08)
    border.width: 1
    border.color: Qt.rgba(Theme.colors.error.r, Theme.colors.error.g, Theme.colors.error.b, 0.2)

    Icon {
        id: icon
        x: banner.horizontalPadding
        y: banner.verticalPadding
        name: "error"
        size: banner.iconSize
        color: Theme.colors.error
    }
    Text {
        id: message
        x: icon.x + icon.width + banner.gap
        y: banner.verticalPadding
        width: banner.width - x - banner.horizontalPadding
        text: banner.text
        wrapMode: Text.Wrap
        lineHeight: 1.4
        font: Theme.textStyles.bodySmall.font
        color: Theme.colors.error
    }
}
