import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// "Edit Duration": a new length for a template, saved to the backend.
// "Cancel", Esc and a click outside close it at any time; a save that
// finishes after that still gives the card its new length.
DialogFrame {
    id: dialog
    objectName: "editDurationDialog"

    property SessionHistoryList list: null
    property string templateId
    property alias controller: controller

    maxWidth: 680
    padding: 24
    height: content.implicitHeight + topPadding + bottomPadding
    y: parent ? (parent.height - height) / 2 : 0

    EditDurationController {
        id: controller
        highlightFill: Theme.colors.accentSoft
        highlightBorder: Theme.colors.accentBorder
        onSaved: dialog.close()
    }

    // A template that has left the list meanwhile has nothing to edit.
    Component.onCompleted: if (!controller.open(list, templateId)) Qt.callLater(close)
    onClosed: destroy()
    onOpened: saveButton.forceActiveFocus()

    contentItem: ColumnLayout {
        id: content
        spacing: 16

        Text {
            Layout.fillWidth: true
            text: qsTr("Edit Duration")
            font: Theme.textStyles.title.font
            color: Theme.colors.textPrimary
        }
        Text {
            objectName: "editDurationIntent"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: controller.title
            wrapMode: Text.Wrap
            font: Theme.textStyles.body.font
            color: Theme.colors.textSecondary
        }
        DurationPicker {
            id: picker
            objectName: "editDurationPicker"
            Layout.preferredWidth: Math.min(600, dialog.availableWidth)
            initialHours: controller.initialHours
            initialMinutes: controller.initialMinutes
            initialUnlimited: controller.initialUnlimited
            onPicked: (minutes, unlimited) => controller.select(minutes, unlimited)
        }
        Text {
            objectName: "editDurationWarning"
            Layout.fillWidth: true
            visible: controller.showsWarning
            horizontalAlignment: Text.AlignLeft
            text: qsTr("Choose a positive duration, or use No limit.")
            wrapMode: Text.Wrap
            font: Theme.textStyles.bodySmall.font
            color: Theme.colors.error
        }
        ProgressSpinner {
            Layout.alignment: Qt.AlignHCenter
            width: 24
            height: 24
            visible: controller.saving
            accent: Theme.colors.accent
            track: "transparent"
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 10
            Item { Layout.fillWidth: true }
            SecondaryButton {
                objectName: "editCancelButton"
                text: qsTr("Cancel")
                font: Theme.textStyles.button.font
                topPadding: 12
                bottomPadding: 12
                onActivated: dialog.close()
            }
            PrimaryButton {
                id: saveButton
                objectName: "editSaveButton"
                text: qsTr("Save")
                enabled: !controller.saving && controller.valid
                opacity: enabled ? 1 : 0.5
                radius: 12
                leftPadding: 24
                rightPadding: 24
                topPadding: 12
                bottomPadding: 12
                onActivated: controller.save()
            }
        }
    }
}
