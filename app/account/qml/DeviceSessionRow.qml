import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// One signed-in device: where, from which address and since when; this
// device carries the accent dot and is never offered for discarding.
Rectangle {
    id: row

    property var session: ({})
    property bool elevated: false
    readonly property bool isCurrent: session.current === true

    signal discardRequested()

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles

    implicitHeight: Math.max(56, texts.implicitHeight + 24)
    radius: 12
    color: colors.surface
    border.width: 1
    border.color: isCurrent ? colors.accent : (hover.hovered ? colors.borderStrong : colors.border)
    Behavior on border.color { ColorAnimation { duration: 150 } }

    HoverHandler { id: hover }

    Rectangle {
        id: flag
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 16
        radius: 3
        color: "transparent"
        border.width: 1
        border.color: row.colors.border
        Icon {
            anchors.centerIn: parent
            name: "public"
            size: 12
            color: row.colors.textMuted
        }
        Text {
            // The country code stands in for a flag image.
            visible: (row.session.countryCode || "").length > 0
            anchors.centerIn: parent
            text: row.session.countryCode || ""
            font.pixelSize: 9
            color: row.colors.textPrimary
        }
    }

    Column {
        id: texts
        anchors.left: flag.right
        anchors.leftMargin: 12
        anchors.right: discard.visible ? discard.left : parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Row {
            spacing: 8
            width: parent.width
            Text {
                objectName: "deviceLocation"
                width: Math.min(implicitWidth, parent.width - (dot.visible ? 14 : 0))
                text: row.session.location || ""
                elide: Text.ElideRight
                font.family: row.styles.body.family
                font.pixelSize: row.styles.body.font.pixelSize
                font.weight: 600
                color: row.colors.textPrimary
            }
            Rectangle {
                id: dot
                objectName: "thisDeviceDot"
                visible: row.isCurrent
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: row.colors.accent
                Rectangle {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    radius: 6
                    color: row.colors.accent
                    opacity: 0.25
                }
            }
        }
        Text {
            width: parent.width
            text: row.session.detail || ""
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font: row.styles.bodySmall.font
            color: row.colors.textMuted
        }
    }

    IconButton {
        id: discard
        objectName: "discardSessionButton"
        visible: !row.isCurrent && row.elevated
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 32
        implicitHeight: 32
        iconName: "logout"
        hint: qsTr("Discard session")
        idleTint: row.colors.error
        hoverTint: row.colors.error
        onActivated: row.discardRequested()
    }
}
