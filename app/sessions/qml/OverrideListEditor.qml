import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// One of the two override lists: the title, an input with its add button
// (Enter adds too; either way the input keeps the keyboard) and the entries
// as chips, or "No URLs added.".
Column {
    id: editor

    required property NewSessionWizardModel model
    property int list: NewSessionWizardModel.AllowList
    property string title
    property string titleIcon
    property color tone: Theme.colors.success
    readonly property var hosts: list === NewSessionWizardModel.AllowList ? model.hardAllowUrls : model.hardBlockUrls
    readonly property string inputText: list === NewSessionWizardModel.AllowList ? model.allowInput : model.blockInput
    readonly property alias input: input
    property string namePrefix: "allow"

    function focusInput() {
        input.forceActiveFocus()
    }

    spacing: 10

    Row {
        spacing: 8
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: editor.titleIcon
            size: 18
            color: editor.tone
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: editor.title
            font: Theme.textStyles.label.font
            color: Theme.colors.textPrimary
        }
    }

    Row {
        width: parent.width
        spacing: 8

        TextField {
            id: input
            objectName: editor.namePrefix + "Input"
            width: parent.width - add.width - parent.spacing
            height: 46
            placeholderText: qsTr("e.g. example.com")
            placeholderTextColor: Theme.colors.textMuted
            text: editor.inputText
            font: Theme.textStyles.body.font
            color: Theme.colors.textPrimary
            leftPadding: 14
            rightPadding: 14
            selectByMouse: true
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            onTextEdited: {
                if (editor.list === NewSessionWizardModel.AllowList)
                    editor.model.allowInput = text
                else
                    editor.model.blockInput = text
            }
            onAccepted: editor.model.addOverrideHostText(editor.list, text)
            background: Rectangle {
                radius: 12
                color: Theme.colors.surface
                border.width: input.activeFocus ? 2 : 1
                border.color: input.activeFocus ? Theme.colors.accent : Theme.colors.border
            }
        }
        AddUrlButton {
            id: add
            objectName: editor.namePrefix + "AddButton"
            onTapped: editor.model.addOverrideHostFromInput(editor.list)
        }
    }

    Flow {
        width: parent.width
        spacing: 6
        visible: editor.hosts.length > 0
        Repeater {
            model: editor.hosts
            OverrideUrlChip {
                required property string modelData
                required property int index
                objectName: editor.namePrefix + "Chip" + index
                closeName: editor.namePrefix + "ChipRemove" + index
                text: modelData
                tone: editor.tone
                onRemoveRequested: editor.model.removeOverrideHost(editor.list, index)
            }
        }
    }
    Text {
        visible: editor.hosts.length === 0
        text: qsTr("No URLs added.")
        font: Theme.textStyles.bodySmall.font
        color: Theme.colors.textMuted
    }
}
