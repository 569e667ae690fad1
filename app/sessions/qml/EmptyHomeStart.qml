import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look
import "ColorMix.js" as ColorMix

// The home page without any session yet: the slow orb over the whole body
// and "Start" on top, which grows and lights up under the pointer.
Item {
    id: root

    // The page's shared hover value (eased, 0 … 1).
    property real hover: 0
    readonly property color accent: Theme.colors.accent
    // The word sits on the orb's accent fill, where the accent itself would
    // vanish: the dark page colour on the bright dark-theme orb, white on the
    // deeper light-theme one (the light page colour is a shade too grey).
    readonly property color ink: Theme.isDarkMode ? Theme.colors.background : "#FFFFFF"

    signal pointerHover(bool hovering)
    signal activated()


    OrbIllustration {
        objectName: "emptyOrb"
        readonly property real side: Math.min(root.width, root.height)
        width: side
        height: side
        anchors.centerIn: parent
        emphasis: false
        speedFactor: 0.15
        dark: Theme.isDarkMode
        accent: root.accent
    }

    T.AbstractButton {
        id: start
        objectName: "emptyStartButton"
        anchors.centerIn: parent
        focus: true
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        implicitWidth: column.implicitWidth + 16
        implicitHeight: column.implicitHeight + 12
        scale: 2 + 0.04 * root.hover
        transform: Translate { y: -3 * root.hover }

        onHoveredChanged: root.pointerHover(hovered)
        onClicked: root.activated()
        Keys.onReturnPressed: root.activated()
        Keys.onEnterPressed: root.activated()

        Column {
            id: column
            anchors.centerIn: parent
            spacing: 6

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                implicitWidth: word.implicitWidth
                implicitHeight: word.implicitHeight

                // The word's glow.
                DecoratedBox {
                    anchors.centerIn: parent
                    width: parent.width * 0.8
                    height: parent.height * 0.6
                    radius: height / 2
                    visible: root.hover > 0.01
                    shadows: [
                        { color: ColorMix.withAlpha(root.accent, 0.6 * root.hover), offsetX: 0, offsetY: 0,
                          blurRadius: 18 * root.hover, spread: 0 },
                        { color: ColorMix.withAlpha(root.accent, 0.24 * root.hover), offsetX: 0, offsetY: 0,
                          blurRadius: 42 * root.hover, spread: 0 }
                    ]
                }
                Text {
                    id: word
                    objectName: "emptyStartWord"
                    text: qsTr("Start")
                    font: Qt.font({ family: Theme.textStyles.bodyLarge.family,
                                    pixelSize: Theme.textStyles.bodyLarge.pixelSize,
                                    weight: 500, letterSpacing: 1.4 * root.hover })
                    color: root.ink
                }
            }

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 52 * root.hover
                height: 1
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 0.5; color: ColorMix.withAlpha(root.accent, 0.9 * root.hover) }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
        }

        HoverHandler { cursorShape: Qt.PointingHandCursor }
        FocusRing {
            controlRadius: 6
            shown: start.visualFocus
        }
    }
}
