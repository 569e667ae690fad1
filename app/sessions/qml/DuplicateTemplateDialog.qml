import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look

// "Template already exists": the described session is saved already. A tap
// outside does not close it; "Go to history" closes it and asks for the
// pages above the home page to go (`closedWith(true)`); Esc closes it alone.
DialogFrame {
    id: dialog

    property bool toHistory: false

    signal closedWith(bool toHistory)

    objectName: "duplicateTemplateDialog"
    maxWidth: 440
    closePolicy: Popup.CloseOnEscape
    height: Math.min(parent ? parent.height - 64 : 400, content.implicitHeight + 56)

    onAboutToShow: toHistory = false
    onOpened: goButton.forceActiveFocus(Qt.PopupFocusReason)
    onClosed: closedWith(toHistory)

    Column {
        id: content
        x: 28
        y: 28
        width: dialog.width - 56
        spacing: 12

        Text {
            width: parent.width
            text: qsTr("Template already exists")
            font: Theme.textStyles.title.font
            color: Theme.colors.textPrimary
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            text: qsTr("This focus template already exists. You can start it from Session History.")
            font: Theme.textStyles.body.font
            color: Theme.colors.textSecondary
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 8 }
        Item {
            width: parent.width
            height: goButton.implicitHeight
            PrimaryButton {
                id: goButton
                objectName: "goToHistoryButton"
                anchors.right: parent.right
                text: qsTr("Go to history")
                onActivated: {
                    dialog.toHistory = true
                    dialog.close()
                }
            }
        }
    }
}
