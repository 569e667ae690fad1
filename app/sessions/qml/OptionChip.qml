import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// A choice chip (corner radius 12, changing over 150 ms): an icon and a label.
// Selected, it takes its selected colour set and shows the selected icon in
// place of its own; otherwise its icon is muted on the neutral surface, a
// little stronger under the pointer. A click, Space or Enter calls `tapped`.
T.AbstractButton {
    id: chip

    property string iconName
    property string label
    property bool selected: false
    // Icon name shown while selected.
    property string selectedIconName: "checkCircleRounded"
    property bool iconMirrored: false
    // The selected colour set.
    // On the light tint the light accent falls just short of 4.5:1; a shade
    // deeper holds it.
    property color selectedText: Theme.isDarkMode ? Theme.colors.accent : Qt.darker(Theme.colors.accent, 1.15)
    property color selectedFill: Theme.colors.accentSoft
    property color selectedBorder: Theme.colors.accentBorder

    signal tapped()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 14
    rightPadding: 14
    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    implicitHeight: 38

    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()

    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected

    // The selected tint is translucent: laid on the surface, the chosen chip
    // stays as solid as its neighbours over the wizard's backdrop.
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.colors.surface
        visible: chip.selected
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: chip.selected ? chip.selectedFill : chip.hovered ? Theme.colors.surfaceHover : Theme.colors.surface
        border.width: 1
        border.color: chip.selected ? chip.selectedBorder : chip.hovered ? Theme.colors.borderStrong : Theme.colors.border
        Behavior on color { ColorAnimation { duration: Motion.fast } }
        Behavior on border.color { ColorAnimation { duration: Motion.fast } }
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.selected ? chip.selectedIconName : chip.iconName
            size: 15
            color: chip.selected ? chip.selectedText : Theme.colors.textMuted
            transform: Scale {
                origin.x: 7.5
                xScale: chip.iconMirrored && !chip.selected && chip.mirrored ? -1 : 1
            }
            Behavior on color { ColorAnimation { duration: Motion.fast } }
        }
        Text {
            objectName: "chipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            font: Theme.textStyles.buttonSmall.font
            color: chip.selected ? chip.selectedText : Theme.colors.textSecondary
            Behavior on color { ColorAnimation { duration: Motion.fast } }
        }
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    FocusRing {
        controlRadius: 12
        shown: chip.visualFocus
    }
}
