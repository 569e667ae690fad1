import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look

// The account page's small dialogs: a title, a text, optional content and up
// to two buttons. `answered(true)` for the confirming button, `answered(false)`
// for the other or any other way of closing.
DialogFrame {
    id: dialog

    property string title
    property string text
    property string confirmLabel: qsTr("Confirm")
    property string cancelLabel: ""
    property bool destructive: false
    property bool busy: false
    // Confirming closes the dialog unless the caller keeps it open.
    property bool closesOnConfirm: true
    default property alias content: extra.data

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    property bool _answered: false

    signal answered(bool accepted)
    signal confirmed()

    maxWidth: 420
    height: Math.min(parent ? parent.height - 64 : 600, body.implicitHeight)

    function confirm() {
        if (busy)
            return
        confirmed()
        if (closesOnConfirm) {
            _answered = true
            answered(true)
            close()
        }
    }

    onClosed: {
        if (!_answered) {
            _answered = true
            answered(false)
        }
    }

    contentItem: Column {
        id: body
        padding: 24
        spacing: 14

        Text {
            width: parent.width - 48
            text: dialog.title
            font: dialog.styles.title.font
            color: dialog.colors.textPrimary
            wrapMode: Text.Wrap
        }
        Text {
            visible: dialog.text.length > 0
            width: parent.width - 48
            text: dialog.text
            font: dialog.styles.body.font
            color: dialog.colors.textSecondary
            wrapMode: Text.Wrap
            lineHeight: 1.4
        }
        Column {
            id: extra
            width: parent.width - 48
            spacing: 8
        }
        // A pair: the outlined button takes the filled one's type, padding,
        // corners and height.
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            spacing: 10
            SecondaryButton {
                objectName: "dialogCancelButton"
                visible: dialog.cancelLabel.length > 0
                text: dialog.cancelLabel
                font: confirmButton.font
                leftPadding: confirmButton.leftPadding
                rightPadding: confirmButton.rightPadding
                topPadding: confirmButton.topPadding
                bottomPadding: confirmButton.bottomPadding
                radius: confirmButton.radius
                height: confirmButton.height
                onActivated: dialog.close()
            }
            PrimaryButton {
                id: confirmButton
                objectName: "dialogConfirmButton"
                text: dialog.confirmLabel
                busy: dialog.busy
                onActivated: dialog.confirm()
            }
        }
    }
}
