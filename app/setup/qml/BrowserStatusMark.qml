import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// A browser's state at a glance: a spinner while it is asked to quit, a
// warning once it did not, else a dot that glows in the accent when selected.
Item {
    id: mark

    property bool selected: false
    property bool pending: false
    property bool refused: false

    implicitWidth: 14
    implicitHeight: 14

    ProgressSpinner {
        anchors.fill: parent
        visible: mark.pending
        strokeWidth: 2
    }
    Icon {
        anchors.centerIn: parent
        visible: mark.refused && !mark.pending
        name: "warningRounded"
        size: 14
        color: Theme.colors.warning
    }
    Rectangle {
        anchors.centerIn: parent
        visible: !mark.pending && !mark.refused && mark.selected
        width: 14
        height: 14
        radius: 7
        color: Theme.colors.accentGlow
    }
    Rectangle {
        anchors.centerIn: parent
        visible: !mark.pending && !mark.refused
        width: 8
        height: 8
        radius: 4
        color: mark.selected ? Theme.colors.accent : Theme.colors.textMuted
    }
}
