import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// "Close selected (N)" and "Close all" side by side, "Don't close" below.
ColumnLayout {
    id: buttons

    required property CloseBrowsersController controller

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        SecondaryButton {
            objectName: "closeSelectedButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            enabled: buttons.controller.closeSelectedEnabled
            opacity: enabled ? 1 : 0.55
            text: buttons.controller.closeSelectedText
            font: Theme.textStyles.button.font
            onActivated: buttons.controller.closeChosenBrowsers()
            Behavior on opacity { NumberAnimation { duration: Motion.fast } }
        }
        CloseBrowsersPrimaryButton {
            objectName: "closeAllButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            working: buttons.controller.busy
            enabled: buttons.controller.closeAllEnabled
            label: buttons.controller.closeAllText
            onActivated: buttons.controller.closeAllBrowsers()
        }
    }
    TextButton {
        objectName: "dontCloseButton"
        Layout.alignment: Qt.AlignHCenter
        enabled: buttons.controller.dismissEnabled
        opacity: enabled ? 1 : 0.55
        color: Theme.colors.textSecondary
        hoverColor: Theme.colors.textPrimary
        text: qsTr("Don't close")
        onActivated: buttons.controller.dismissCloseBrowsersDialog()
    }
}
