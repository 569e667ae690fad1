import QtQuick
import Tarnwick.Look

// The keyboard-focus mark of a control: a 2 px accent ring 3 px outside its
// bounds, so it stays visible on any fill the control has.
Rectangle {
    property real controlRadius: 0
    property bool shown: false

    anchors.fill: parent
    anchors.margins: -3
    radius: controlRadius + 3
    color: "transparent"
    border.width: 2
    border.color: LookTheme.colors.accent
    visible: shown
    enabled: false
}
