import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Tarnwick.Foundation
import Tarnwick.Look

// The update-required route: a card over the barrier that holds the user
// until the host installs the update and relaunches App. It has no close
// control and the back action does not leave it (a modal route).
FocusScope {
    id: page
    objectName: "updateRequiredPage"

    property string routeName
    property var routeArguments: ({})
    property string title

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    readonly property var headerGradient: colors.backgroundGradient
    property alias controller: controller

    UpdateRequiredController {
        id: controller
        objectName: "updateRequiredController"
    }

    Rectangle {
        anchors.fill: parent
        color: page.colors.barrier
    }
    // Nothing behind the page takes the pointer.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
    }

    Item {
        id: card
        objectName: "updateRequiredCard"
        anchors.centerIn: parent
        width: Math.min(460, page.width - 48)
        height: content.implicitHeight

        DecoratedBox {
            anchors.fill: parent
            decoration: Decorations.cardDecoration(page.colors, Theme.isDarkMode)
            shadows: Decorations.dialogShadow(Theme.isDarkMode)
        }

        Column {
            id: content
            width: parent.width

            // Header: the gradient, its top corners following the card's.
            Item {
                width: parent.width
                implicitHeight: headerRow.implicitHeight + 24 + 20

                Shape {
                    id: headerFill
                    anchors.fill: parent
                    anchors.margins: 1
                    anchors.bottomMargin: 0
                    readonly property real r: 15
                    ShapePath {
                        strokeWidth: -1
                        fillGradient: LinearGradient {
                            x1: page.headerGradient.x1 * headerFill.width
                            y1: page.headerGradient.y1 * headerFill.height
                            x2: page.headerGradient.x2 * headerFill.width
                            y2: page.headerGradient.y2 * headerFill.height
                            GradientStop { position: page.headerGradient.stops[0]; color: page.headerGradient.colors[0] }
                            GradientStop { position: page.headerGradient.stops[1]; color: page.headerGradient.colors[1] }
                            GradientStop { position: page.headerGradient.stops[2]; color: page.headerGradient.colors[2] }
                        }
                        startX: 0; startY: headerFill.height
                        PathLine { x: 0; y: headerFill.r }
                        PathArc { x: headerFill.r; y: 0; radiusX: headerFill.r; radiusY: headerFill.r }
                        PathLine { x: headerFill.width - headerFill.r; y: 0 }
                        PathArc { x: headerFill.width; y: headerFill.r; radiusX: headerFill.r; radiusY: headerFill.r }
                        PathLine { x: headerFill.width; y: headerFill.height }
                        PathLine { x: 0; y: headerFill.height }
                    }
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: page.colors.border
                }

                RowLayout {
                    id: headerRow
                    anchors.fill: parent
                    anchors.leftMargin: 28
                    anchors.topMargin: 24
                    anchors.rightMargin: 28
                    anchors.bottomMargin: 20
                    spacing: 0

                    Rectangle {
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 12
                        color: page.colors.accentSoft
                        border.width: 1
                        border.color: page.colors.accentBorder
                        Icon {
                            anchors.centerIn: parent
                            name: "update"
                            size: 20
                            color: page.colors.accent
                        }
                    }
                    Item { implicitWidth: 14 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Update Required")
                            font: page.styles.titleSmall.font
                            color: page.styles.titleSmall.color
                            elide: Text.ElideRight
                        }
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Install the latest version to continue")
                            font: page.styles.captionMuted.font
                            color: page.styles.captionMuted.color
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            // Body
            ColumnLayout {
                x: 28
                width: parent.width - 56
                spacing: 0

                Item { implicitHeight: 24 + 4 }
                Text {
                    Layout.fillWidth: true
                    text: qsTr("A new version of Tarnwick is available. You must update before starting a focus session.")
                    wrapMode: Text.Wrap
                    font: page.styles.body.font
                    color: page.styles.body.color
                    lineHeight: page.styles.body.lineHeight
                }
                Item { implicitHeight: 24 }
                PrimaryButton {
                    id: updateButton
                    objectName: "updateNowButton"
                    Layout.fillWidth: true
                    focus: true
                    text: qsTr("Update Now")
                    busy: controller.busy
                    busyMark: Component {
                        ProgressSpinner {
                            width: 18
                            height: 18
                            strokeWidth: 2
                            accent: Theme.colors.accent
                            track: "transparent"
                        }
                    }
                    onActivated: controller.updateNow()
                }
                Item { implicitHeight: 8 }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("You must update to continue.")
                    wrapMode: Text.Wrap
                    font: page.styles.captionMuted.font
                    color: page.styles.captionMuted.color
                }
                Item { implicitHeight: 28 }
            }
        }
    }
}
