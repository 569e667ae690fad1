import QtQuick
import Tarnwick.Foundation

// The heading and line at the top of a wizard step.
Column {
    property string heading
    property string line

    spacing: 6

    Text {
        width: parent.width
        text: parent.heading
        font: Theme.textStyles.titleLarge.font
        color: Theme.colors.textPrimary
        wrapMode: Text.Wrap
    }
    Text {
        width: parent.width
        objectName: "helperLine"
        text: parent.line
        font: Theme.textStyles.body.font
        // Over the wizard's backdrop, not a plain surface: a step darker than muted.
        color: Theme.colors.textSecondary
        wrapMode: Text.Wrap
    }
}
