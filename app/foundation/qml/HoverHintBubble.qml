import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation

// A hover hint in the theme's colours, above its parent.
ToolTip {
    id: hint
    delay: 500
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    contentItem: Text {
        text: hint.text
        font: Theme.textStyles.captionMuted.font
        color: Theme.colors.textPrimary
    }
    background: Rectangle {
        color: Theme.colors.surfaceRaised
        border.width: 1
        border.color: Theme.colors.border
        radius: 6
    }
}
