import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// The main close action in the app gradient. While `working` a small spinner
// in the label's colour replaces the label, on the gradient; it dims while
// disabled.
PrimaryButton {
    id: button

    property bool working: false
    property string label

    text: working ? "" : label
    radius: 12
    topPadding: 14
    bottomPadding: 14
    font: Theme.textStyles.button.font
    implicitHeight: Math.max(contentLabel.implicitHeight, 18) + topPadding + bottomPadding
    opacity: enabled ? 1 : 0.55

    Behavior on opacity { NumberAnimation { duration: Motion.fast } }

    // Keeps the height of a label while the spinner shows.
    Text {
        id: contentLabel
        visible: false
        text: button.label
        font: button.font
    }
    ProgressSpinner {
        anchors.centerIn: parent
        visible: button.working
        width: 18
        height: 18
        strokeWidth: 2
        accent: button.labelColor
        track: "transparent"
    }
}
