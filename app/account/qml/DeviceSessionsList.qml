import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Account

// The account's signed-in devices on the account page.
Item {
    id: list

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    property alias controller: controller
    property var pendingDiscard: null

    implicitHeight: column.implicitHeight

    DeviceSessionsListController {
        id: controller
        onDiscardFinished: function(ok, message) {
            Feedback.showSnackBar(list, message)
        }
    }

    Component {
        id: discardDialog
        AccountDialog {
            objectName: "discardDeviceDialog"
            property string sessionId
            property string ip
            title: qsTr("Discard session?")
            text: qsTr("This will sign out the device at %1.").arg(ip)
            cancelLabel: qsTr("Cancel")
            confirmLabel: qsTr("Discard")
            destructive: true
            onAnswered: function(accepted) {
                if (accepted)
                    controller.discard(sessionId)
                destroy()
            }
        }
    }

    Column {
        id: column
        width: parent.width
        spacing: 10

        Item {
            visible: controller.loading
            width: parent.width
            height: 68
            ProgressSpinner {
                anchors.centerIn: parent
                width: 20
                height: 20
                strokeWidth: 2
                accent: list.colors.accent
            }
        }
        Rectangle {
            objectName: "sessionsError"
            visible: !controller.loading && controller.failed
            width: parent.width
            height: 52
            radius: 12
            color: "transparent"
            border.width: 1
            border.color: list.colors.border
            Row {
                anchors.centerIn: parent
                spacing: 8
                Icon { name: "error"; size: 16; color: list.colors.error; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: qsTr("Could not load sessions")
                    font: list.styles.body.font
                    color: list.colors.textSecondary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Text {
            visible: !controller.loading && !controller.failed && controller.rows.length === 0
            width: parent.width
            topPadding: 16
            bottomPadding: 16
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("No active sessions.")
            font: list.styles.body.font
            color: list.colors.textMuted
        }
        Repeater {
            model: controller.loading ? [] : controller.rows
            DeviceSessionRow {
                required property var modelData
                required property int index
                objectName: "deviceRow" + index
                width: column.width
                session: modelData
                elevated: controller.elevated
                onDiscardRequested: {
                    const dialog = discardDialog.createObject(list, { sessionId: modelData.sessionId, ip: modelData.ip })
                    dialog.open()
                }
            }
        }
    }
}
