import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// Told when a session cannot start because set-up is incomplete, with the
// reason when nothing on this computer would filter it. Only "Got it" (or
// Esc) closes it; a click outside does not.
DialogFrame {
    id: dialog
    objectName: "setupRequiredDialog"

    property string reason

    maxWidth: 440
    padding: 24
    height: content.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape

    onOpened: gotIt.forceActiveFocus()

    contentItem: ColumnLayout {
        id: content
        spacing: 14

        Text {
            Layout.fillWidth: true
            text: qsTr("Setup required")
            font: Theme.textStyles.title.font
            color: Theme.colors.textPrimary
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("You need to finish setting up Tarnwick before you can start a focus session.")
            wrapMode: Text.Wrap
            font: Theme.textStyles.body.font
            color: Theme.colors.textSecondary
        }
        Text {
            objectName: "setupRequiredReason"
            Layout.fillWidth: true
            visible: dialog.reason.length > 0
            text: dialog.reason
            wrapMode: Text.Wrap
            font: Theme.textStyles.body.font
            color: Theme.colors.error
        }
        TextButton {
            id: gotIt
            objectName: "setupRequiredGotIt"
            Layout.alignment: Qt.AlignRight
            text: qsTr("Got it")
            color: Theme.colors.accent
            font.bold: true
            onActivated: dialog.close()
        }
    }
}
