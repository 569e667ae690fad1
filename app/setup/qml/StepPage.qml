import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look

// A numbered step for the step pager: on the left, four tenths wide and
// scrolling, the big step number (or `stepLabel`), an accent rule, the title
// and the body; on the right the media, centred, at most 420 high.
Item {
    id: page

    property int stepNumber: 1
    property string stepLabel
    property string title
    property Component body
    property Component media

    readonly property real columnsWidth: Math.max(0, width - 44 - 44 - 32)

    Flickable {
        id: text
        objectName: "stepPageText"
        x: 44
        y: 40
        width: page.columnsWidth * 0.4
        height: Math.max(0, page.height - 40 - 24)
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            width: text.width
            spacing: 0

            Text {
                objectName: "stepPageNumber"
                text: page.stepLabel.length > 0 ? page.stepLabel : String(page.stepNumber).padStart(2, "0")
                font.family: Theme.textStyles.title.family
                font.pixelSize: 88
                font.weight: 200
                font.letterSpacing: -2
                lineHeight: 1.0
                color: Theme.colors.accent
            }
            Item { width: 1; height: 8 }
            Rectangle {
                width: 36
                height: 2
                color: Theme.colors.accent
            }
            Item { width: 1; height: 20 }
            Text {
                objectName: "stepPageTitle"
                width: parent.width
                text: page.title
                wrapMode: Text.Wrap
                font.family: Theme.textStyles.title.family
                font.weight: Theme.textStyles.title.weight
                font.pixelSize: 22
                lineHeight: 1.2
                color: Theme.colors.textPrimary
            }
            Item { width: 1; height: 16 }
            Loader {
                width: parent.width
                sourceComponent: page.body
            }
        }
    }

    Item {
        id: mediaArea
        x: text.x + text.width + 32
        y: text.y
        width: page.columnsWidth * 0.6
        height: text.height

        DecoratedBox {
            anchors.fill: media
            visible: media.item !== null
            color: Theme.colors.surface
            radius: 14
            shadows: [{ color: Qt.rgba(0, 0, 0, 0.35), offsetX: 0, offsetY: 12, blurRadius: 30, spread: 0 }]
        }
        Loader {
            id: media
            objectName: "stepPageMedia"
            anchors.centerIn: parent
            width: parent.width
            height: item ? Math.min(420, parent.height, item.implicitHeight > 0 ? item.implicitHeight : 420) : 0
            sourceComponent: page.media
        }
    }
}
