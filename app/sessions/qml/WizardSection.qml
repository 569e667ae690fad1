import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// A section below the activity cards: a heading, a line and wrapping chips.
// It grows or shrinks over 200 ms when `shown` changes.
Item {
    id: section

    property bool shown: false
    property string heading
    property string line
    default property alias chips: flow.data
    readonly property real contentHeight: column.implicitHeight + 28

    height: shown ? contentHeight : 0
    opacity: shown ? 1 : 0
    visible: height > 0.5
    clip: true
    Behavior on height { NumberAnimation { duration: Motion.normal; easing.type: Easing.OutCubic } }
    Behavior on opacity { NumberAnimation { duration: Motion.normal } }

    Column {
        id: column
        y: 28
        width: parent.width
        spacing: 0

        Text {
            width: parent.width
            text: section.heading
            font: Theme.textStyles.titleSmall.font
            color: Theme.colors.textPrimary
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 4 }
        Text {
            width: parent.width
            objectName: "helperLine"
            text: section.line
            font: Theme.textStyles.bodySmall.font
            // Over the wizard's backdrop, not a plain surface: a step darker than muted.
            color: Theme.colors.textSecondary
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 14 }
        Flow {
            id: flow
            width: parent.width
            spacing: 8
        }
    }
}
