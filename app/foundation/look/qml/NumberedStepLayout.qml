import QtQuick
import Tarnwick.Look

// A two-column step page: the big step number, a bar, the title and the body
// on the left (scrollable), the media on the right.
Item {
    id: root

    property int stepNumber: 1
    property string numberLabel: ""
    property string title: ""
    property Component body: null
    property Component media: null
    property color accent: LookTheme.colors.accent
    property color accentBorder: LookTheme.colors.accentBorder
    property color textPrimary: LookTheme.colors.textPrimary
    property font titleFont: Qt.font({ family: "Outfit", pixelSize: 22, weight: 700, letterSpacing: -0.2 })
    property font numberFont: Qt.font({ family: "Outfit", pixelSize: 88, weight: 200, letterSpacing: -2 })

    readonly property string numberText: numberLabel.length > 0 ? numberLabel
                                                                  : String(stepNumber).padStart(2, "0")

    readonly property real _innerWidth: Math.max(0, width - 44 - 44 - 32)
    readonly property real _innerHeight: Math.max(0, height - 40 - 24)

    Flickable {
        id: left
        x: 44
        width: root._innerWidth * 0.4
        height: Math.min(root._innerHeight, contentHeight)
        y: 40 + (root._innerHeight - height) / 2
        contentHeight: leftColumn.implicitHeight
        clip: true
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: leftColumn
            width: left.width

            Text {
                text: root.numberText
                font: root.numberFont
                lineHeight: 1.0
                color: root.accent
            }
            Item { width: 1; height: 8 }
            Rectangle { width: 36; height: 2; color: root.accentBorder }
            Item { width: 1; height: 20 }
            Text {
                width: parent.width
                text: root.title
                font: root.titleFont
                lineHeight: 1.2
                wrapMode: Text.Wrap
                color: root.textPrimary
            }
            Item { width: 1; height: 16 }
            Loader {
                width: parent.width
                sourceComponent: root.body
            }
        }
    }

    Item {
        id: right
        x: 44 + left.width + 32
        y: 40
        width: root._innerWidth * 0.6
        height: root._innerHeight

        DecoratedBox {
            anchors.fill: mediaLoader
            visible: mediaLoader.item !== null
            radius: 14
            shadows: [{ color: Qt.rgba(0, 0, 0, 0.35), offsetX: 0, offsetY: 12, blurRadius: 30, spread: 0 }]
        }

        Loader {
            id: mediaLoader
            anchors.centerIn: parent
            width: item ? Math.min(item.implicitWidth, parent.width) : 0
            height: item ? Math.min(item.implicitHeight, 420, parent.height) : 0
            sourceComponent: root.media
        }
    }
}
