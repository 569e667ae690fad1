import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look

// "Exit Setup?": asked when the wizard would close with steps left. "Exit
// Anyway" answers true, "Continue Setup" false; Esc and a click outside close
// it without an answer.
DialogFrame {
    id: dialog
    objectName: "exitSetupDialog"

    signal answered(bool exitAnyway)

    maxWidth: 440
    padding: 24
    height: content.implicitHeight + topPadding + bottomPadding

    onOpened: continueButton.forceActiveFocus()

    contentItem: ColumnLayout {
        id: content
        spacing: 14

        Icon {
            name: "warningRounded"
            size: 30
            color: Theme.colors.warning
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Exit Setup?")
            font: Theme.textStyles.title.font
            color: Theme.colors.textPrimary
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("You haven't finished setting up. Tarnwick may not work correctly.")
            wrapMode: Text.Wrap
            font: Theme.textStyles.body.font
            color: Theme.colors.textSecondary
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 10
            Item { Layout.fillWidth: true }
            SecondaryButton {
                objectName: "exitSetupExitButton"
                text: qsTr("Exit Anyway")
                font: Theme.textStyles.button.font
                topPadding: 12
                bottomPadding: 12
                onActivated: {
                    dialog.close()
                    dialog.answered(true)
                }
            }
            PrimaryButton {
                id: continueButton
                objectName: "exitSetupContinueButton"
                text: qsTr("Continue Setup")
                onActivated: {
                    dialog.close()
                    dialog.answered(false)
                }
            }
        }
    }
}
