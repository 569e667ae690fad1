import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// One answer of the rating dialog: a tinted tile with its icon above its
// label. Selected, it fills with its colour and casts a coloured shadow;
// highlighted (selected or under the pointer) its line takes the full colour.
// Space or Enter choose it like a tap; it does nothing while disabled.
T.AbstractButton {
    id: tile

    property color optionColor: "grey"
    property string iconName
    property string label
    property bool selected: false
    property bool highlighted: false
    property bool disabled: false
    property bool compact: false

    // The pointer entered (true) or left (false) the tile.
    signal pointerInside(bool inside)
    signal chosen()

    readonly property real box: compact ? 60 : 72
    readonly property var easeOutCubic: [0.215, 0.61, 0.355, 1.0, 1, 1]
    readonly property bool emphasised: selected || highlighted

    function tint(alpha) {
        return Qt.rgba(optionColor.r, optionColor.g, optionColor.b, alpha)
    }

    // 0 → 1 over 150 ms when selected, back when not (the 1.0 → 1.1 scale).
    property real selection: selected ? 1 : 0
    Behavior on selection {
        NumberAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
    }
    property real hoverScale: highlighted && !selected ? 1.05 : 1
    Behavior on hoverScale {
        NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: tile.easeOutCubic }
    }

    enabled: !disabled
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: box
    implicitHeight: box + 8 + caption.implicitHeight

    onHoveredChanged: pointerInside(hovered)
    onClicked: chosen()
    Keys.onReturnPressed: chosen()
    Keys.onEnterPressed: chosen()

    DecoratedBox {
        id: square
        width: tile.box
        height: tile.box
        anchors.horizontalCenter: parent.horizontalCenter
        scale: (1 + 0.1 * tile.selection) * tile.hoverScale
        radius: 16
        color: tile.selected ? tile.optionColor : tile.tint(0.12)
        borderColor: tile.emphasised ? tile.optionColor : tile.tint(0.30)
        borderWidth: tile.selected ? 2.5 : 2.0
        shadows: tile.selected
            ? [{ color: tile.tint(0.40), offsetX: 0, offsetY: 4, blurRadius: 12, spread: 0 }]
            : []
        Behavior on color {
            ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: tile.easeOutCubic }
        }
        Behavior on borderColor {
            ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: tile.easeOutCubic }
        }

        Icon {
            anchors.centerIn: parent
            name: tile.iconName
            size: tile.compact ? 28 : 36
            color: tile.selected ? "white" : tile.optionColor
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        FocusRing {
            controlRadius: 16
            shown: tile.visualFocus
        }
    }

    Text {
        id: caption
        y: tile.box + 8
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: tile.label
        font: Qt.font({ family: Theme.fontFamily, pixelSize: tile.compact ? 11 : 12,
                        weight: tile.emphasised ? 600 : 500 })
        color: tile.emphasised ? tile.optionColor : tile.tint(0.70)
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    HoverHandler {
        enabled: !tile.disabled
        cursorShape: Qt.PointingHandCursor
    }
}
