import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// The password of the account form: twelve dots, or two hidden fields with
// the rules checked on every keystroke while editing.
Rectangle {
    id: card

    property bool editing: false
    property bool elevated: false
    property string note: ""
    // A function of the new password returning a promise of a Bool.
    property var saveAction: null
    // The object that knows the rules (the page's controller).
    property var rules: null

    signal editRequested(bool on)
    signal unlockRequested()

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    readonly property bool editMode: editing && elevated
    property string error: ""
    property bool saving: false
    property bool _alive: true
    readonly property bool canSubmit: error.length === 0 && newPassword.text.length > 0
                                      && newPassword.text === confirmation.text && !saving

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: colors.surface
    border.width: 1
    border.color: editMode ? colors.accent : (hover.hovered && elevated ? colors.borderStrong : colors.border)
    Behavior on border.color { ColorAnimation { duration: 200 } }
    Component.onDestruction: _alive = false

    HoverHandler { id: hover }

    function revalidate() {
        error = rules ? rules.passwordFieldsError(newPassword.text, confirmation.text) : ""
    }

    function submit() {
        if (!canSubmit) {
            if (error.length === 0)
                error = qsTr("Passwords do not match")
            return
        }
        saving = true
        Promise.resolve(saveAction(newPassword.text)).then(function(ok) {
            if (!card._alive)
                return
            card.saving = false
            if (ok)
                card.cancel()
        })
    }

    function cancel() {
        newPassword.text = ""
        confirmation.text = ""
        error = ""
        editRequested(false)
    }

    onEditModeChanged: if (editMode) newPassword.forceActiveFocus()

    component Caption: Text {
        font.family: card.styles.label.family
        font.pixelSize: 11
        font.weight: 600
        font.letterSpacing: 1.6
        color: card.colors.textMuted
    }

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, 32)
            Caption {
                id: title
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("PASSWORD")
            }
            IconButton {
                objectName: card.editMode ? "cancelPasswordButton" : (card.elevated ? "changePasswordButton" : "unlockButton")
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                iconName: card.editMode ? "close" : (card.elevated ? "edit" : "lock")
                hint: card.editMode ? qsTr("Cancel") : (card.elevated ? qsTr("Change password") : qsTr("Unlock editing"))
                idleTint: card.editMode ? card.colors.error : card.colors.textMuted
                hoverTint: card.editMode ? card.colors.error : card.colors.textPrimary
                onActivated: card.editMode ? card.cancel() : (card.elevated ? card.editRequested(true) : card.unlockRequested())
            }
        }
        Text {
            visible: !card.editMode
            text: "••••••••••••"
            font.family: card.styles.body.family
            font.pixelSize: card.styles.body.font.pixelSize
            font.letterSpacing: 3.0
            color: card.colors.textPrimary
        }
        FormField {
            id: newPassword
            objectName: "newPasswordField"
            visible: card.editMode
            width: parent.width
            label: qsTr("New password")
            icon: "lock"
            echoMode: TextInput.Password
            input.passwordCharacter: "•"
            onTextChanged: card.revalidate()
            onAccepted: confirmation.forceActiveFocus()
        }
        FormField {
            id: confirmation
            objectName: "confirmPasswordField"
            visible: card.editMode
            width: parent.width
            label: qsTr("Confirm new password")
            icon: "lock"
            echoMode: TextInput.Password
            input.passwordCharacter: "•"
            errorText: card.editMode ? card.error : ""
            onTextChanged: card.revalidate()
            onAccepted: card.submit()
        }
        Item {
            visible: card.editMode
            width: parent.width
            height: updateButton.implicitHeight
            PrimaryButton {
                id: updateButton
                objectName: "updatePasswordButton"
                anchors.right: parent.right
                enabled: card.canSubmit
                text: card.saving ? qsTr("SAVING...") : qsTr("UPDATE PASSWORD")
                onActivated: card.submit()
            }
        }
        Text {
            visible: card.note.length > 0
            width: parent.width
            text: card.note
            wrapMode: Text.Wrap
            font: card.styles.bodySmall.font
            color: card.colors.textMuted
        }
    }
}
