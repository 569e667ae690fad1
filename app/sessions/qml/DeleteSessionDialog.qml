import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look

// "Delete Session?": asks before a template is deleted. "Delete" closes the
// dialog and hands the template on; "Cancel", Esc and a click outside close it.
DialogFrame {
    id: dialog
    objectName: "deleteSessionDialog"

    property string templateId
    property string intent

    signal confirmed(string templateId)

    maxWidth: 460
    padding: 24
    height: content.implicitHeight + topPadding + bottomPadding
    y: parent ? (parent.height - height) / 2 : 0

    onClosed: destroy()
    onOpened: cancelButton.forceActiveFocus()

    contentItem: ColumnLayout {
        id: content
        spacing: 16

        Text {
            Layout.fillWidth: true
            text: qsTr("Delete Session?")
            font: Theme.textStyles.title.font
            color: Theme.colors.textPrimary
        }
        Text {
            objectName: "deleteSessionText"
            Layout.fillWidth: true
            text: qsTr("Are you sure you want to delete this focus intent?") + "\n\n\"" + dialog.intent + "\""
            wrapMode: Text.Wrap
            font: Theme.textStyles.body.font
            color: Theme.colors.textSecondary
            lineHeight: 1.3
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 10
            Item { Layout.fillWidth: true }
            SecondaryButton {
                id: cancelButton
                objectName: "deleteCancelButton"
                text: qsTr("Cancel")
                font: Theme.textStyles.button.font
                topPadding: 12
                bottomPadding: 12
                onActivated: dialog.close()
            }
            DangerButton {
                objectName: "deleteConfirmButton"
                text: qsTr("Delete")
                onActivated: {
                    const id = dialog.templateId
                    dialog.close()
                    dialog.confirmed(id)
                }
            }
        }
    }
}
