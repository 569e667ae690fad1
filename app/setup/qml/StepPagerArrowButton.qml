import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import QtQuick.Templates as T

// The pager's previous or next arrow: a 52 px circle with a chevron. Disabled
// it is faded and inert.
T.AbstractButton {
    id: control

    property bool next: true
    readonly property bool lit: enabled && hovered

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitWidth: 52
    implicitHeight: 52
    opacity: enabled ? 1 : 0.45
    scale: enabled && pressed ? 0.92 : 1
    Behavior on opacity { NumberAnimation { duration: Motion.fast } }
    Behavior on scale { NumberAnimation { duration: Motion.fast } }

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: control.lit ? Theme.colors.accentSoft : "transparent"
        border.width: 1
        border.color: control.lit ? Theme.colors.accentBorder : "transparent"
        Behavior on color { ColorAnimation { duration: Motion.fast } }
        Behavior on border.color { ColorAnimation { duration: Motion.fast } }
    }
    Icon {
        anchors.centerIn: parent
        name: control.next ? "chevronRight" : "chevronLeft"
        size: 32
        color: !control.enabled ? Theme.colors.textMuted : control.lit ? Theme.colors.accent : Theme.colors.textPrimary
        Behavior on color { ColorAnimation { duration: Motion.fast } }
    }
    HoverHandler {
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    FocusRing {
        controlRadius: control.width / 2
        shown: control.visualFocus
    }
}
