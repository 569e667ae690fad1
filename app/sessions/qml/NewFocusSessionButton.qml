import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look
import "ColorMix.js" as ColorMix

// "New Focus Session": a tinted pill that rises, grows and lights up with
// the page's hover value.
T.AbstractButton {
    id: control

    // The page's shared hover value (eased, 0 … 1).
    property real hover: 0
    readonly property var colors: Theme.colors
    readonly property color lit: Qt.tint(colors.accent, Qt.rgba(1, 1, 1, 0.45))
    readonly property color tint: ColorMix.blend(colors.accent, lit, hover)

    signal pointerHover(bool hovering)
    signal activated()


    text: qsTr("New Focus Session")
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    leftPadding: 20
    rightPadding: 22
    topPadding: 13
    bottomPadding: 13
    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    implicitHeight: row.implicitHeight + topPadding + bottomPadding
    scale: 1 + 0.02 * hover
    transform: Translate { y: -2 * control.hover }

    onHoveredChanged: pointerHover(hovered)
    onClicked: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()

    // Drop shadow and accent glow.
    DecoratedBox {
        anchors.fill: parent
        radius: 12
        shadows: [
            { color: Qt.rgba(0, 0, 0, Theme.isDarkMode ? 0.3 : 0.1), offsetX: 0, offsetY: 10, blurRadius: 22, spread: 0 },
            { color: ColorMix.withAlpha(control.colors.accent, 0.34 * control.hover), offsetX: 0, offsetY: 0,
              blurRadius: 34 * control.hover, spread: control.hover }
        ]
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: ColorMix.over(ColorMix.withAlpha(control.colors.accent, 0.08 + 0.06 * control.hover),
                            ColorMix.over(ColorMix.withAlpha(control.colors.surface, 0.5 + 0.1 * control.hover),
                                         control.colors.background))
        border.width: 1
        border.color: ColorMix.blend(control.colors.accentBorder, control.colors.accent, control.hover)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "add"
            size: 18
            color: control.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: Qt.font({ family: Theme.textStyles.button.family, pixelSize: Theme.textStyles.button.pixelSize,
                            weight: 600, letterSpacing: 0.2 + 0.3 * control.hover })
            color: control.tint
        }
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
    FocusRing {
        controlRadius: 12
        shown: control.visualFocus
    }
}
