import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// The panel's close control: a 32 px square (radius 8) that takes a highlight
// and a stronger icon colour under the pointer.
T.AbstractButton {
    id: control
    objectName: "browserWarningsPanelCloseButton"

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: 32
    implicitHeight: 32
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 8
        color: control.hovered ? Theme.colors.surfaceHover : "transparent"
        Behavior on color { ColorAnimation { duration: Motion.fast } }
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: "close"
            size: 18
            color: control.hovered ? Theme.colors.textPrimary : Theme.colors.textMuted
            Behavior on color { ColorAnimation { duration: Motion.fast } }
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    FocusRing { controlRadius: 8; shown: control.visualFocus }
}
