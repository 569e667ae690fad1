import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// One field of the account form: the value on a line, or its editor while
// editing. Saving keeps the card in edit mode unless the save was accepted.
Rectangle {
    id: card

    property string label
    property alias text: field.text
    property bool editing: false
    property bool elevated: false
    property string badgeIcon: ""
    property string note: ""
    // A function returning a promise of a Bool.
    property var saveAction: null

    signal editRequested(bool on)
    signal unlockRequested()

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    property string snapshot: ""
    property bool saving: false
    property bool _alive: true

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: colors.surface
    border.width: 1
    border.color: editing ? colors.accent : (hover.hovered && elevated ? colors.borderStrong : colors.border)
    Behavior on border.color { ColorAnimation { duration: 200 } }
    Component.onDestruction: _alive = false

    HoverHandler { id: hover }

    // Kept equal to the field while not editing.
    onTextChanged: if (!editing) snapshot = text
    Component.onCompleted: snapshot = text
    onEditingChanged: if (editing) field.forceActiveFocus()

    // Locked while editing: back to the snapshot, and out of edit mode.
    onElevatedChanged: {
        if (!elevated && editing) {
            field.text = snapshot
            Qt.callLater(function() { if (card._alive) card.editRequested(false) })
        }
    }

    function submit() {
        if (saving || !saveAction)
            return
        saving = true
        Promise.resolve(saveAction()).then(function(ok) {
            if (!card._alive)
                return
            card.saving = false
            if (ok) {
                card.snapshot = field.text
                card.editRequested(false)
            }
        })
    }

    function cancel() {
        field.text = snapshot
        editRequested(false)
    }

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: controls.left
        anchors.margins: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Row {
            spacing: 6
            Text {
                text: card.label.toUpperCase()
                font.family: card.styles.label.family
                font.pixelSize: 11
                font.weight: 600
                font.letterSpacing: 1.6
                color: card.colors.textMuted
            }
            Icon {
                visible: card.badgeIcon.length > 0 && !card.editing
                name: card.badgeIcon.length > 0 ? card.badgeIcon : "check"
                size: 12
                color: card.colors.accent
            }
        }
        Text {
            objectName: "fieldValue"
            visible: !card.editing
            width: parent.width
            text: field.text.length > 0 ? field.text : "—"
            elide: Text.ElideRight
            maximumLineCount: 1
            font: card.styles.body.font
            color: card.colors.textPrimary
        }
        FormField {
            id: field
            objectName: "fieldEditor"
            visible: card.editing
            width: parent.width
            onAccepted: card.submit()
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

    Row {
        id: controls
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        ProgressSpinner {
            visible: card.saving
            width: 22
            height: 22
            accent: card.colors.accent
            track: card.colors.surface
        }
        IconButton {
            objectName: "saveButton"
            visible: !card.saving && card.elevated && card.editing
            iconName: "save"
            hint: qsTr("Save")
            onActivated: card.submit()
        }
        IconButton {
            objectName: "cancelButton"
            visible: !card.saving && card.elevated && card.editing
            iconName: "close"
            hint: qsTr("Cancel")
            idleTint: card.colors.error
            hoverTint: card.colors.error
            onActivated: card.cancel()
        }
        IconButton {
            objectName: "editButton"
            visible: !card.saving && card.elevated && !card.editing
            iconName: "edit"
            hint: qsTr("Edit")
            onActivated: card.editRequested(true)
        }
        IconButton {
            objectName: "unlockButton"
            visible: !card.saving && !card.elevated
            iconName: "lock"
            hint: qsTr("Unlock editing")
            onActivated: card.unlockRequested()
        }
    }
}
