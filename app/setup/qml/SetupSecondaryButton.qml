import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// A small square outlined button that opens the settings; its label is the
// tooltip. Always enabled.
T.AbstractButton {
    id: control

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: 44
    implicitHeight: 44

    ToolTip.visible: hovered && text.length > 0
    ToolTip.text: text
    ToolTip.delay: 400

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Rectangle {
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: control.hovered ? Theme.colors.accent : Theme.colors.border
        Behavior on border.color { ColorAnimation { duration: 200 } }
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: "openInNew"
            size: 18
            color: control.hovered ? Theme.colors.accent : Theme.colors.textSecondary
            Behavior on color { ColorAnimation { duration: 200 } }
        }
    }

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        controlRadius: 12
        shown: control.visualFocus
    }
}
