import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// Step 1, the configuration: the duration picker and, behind "Having issues
// with specific sites?", the always-allow and always-block lists.
WizardStepPage {
    id: step

    required property NewSessionWizardModel model
    readonly property alias picker: picker

    function focusInput(list) {
        if (list === NewSessionWizardModel.AllowList)
            allowEditor.focusInput()
        else
            blockEditor.focusInput()
    }

    maxContentWidth: 600

    StepHeading {
        width: parent.width
        heading: qsTr("Session duration")
        line: qsTr("How long should this focus session last?")
    }
    Item { width: 1; height: 24 }
    DurationPicker {
        id: picker
        objectName: "wizardDurationPicker"
        width: parent.width
        initialHours: step.model.hours
        initialMinutes: step.model.minutes
        initialUnlimited: step.model.unlimited
        noLimitEnabled: true
        onPicked: (minutes, unlimited) => step.model.setDurationMinutes(minutes, unlimited)
    }
    Item { width: 1; height: 28 }

    T.AbstractButton {
        id: toggle
        objectName: "overridesToggle"
        width: Math.min(parent.width, row.implicitWidth + 16)
        height: 36
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        onClicked: step.model.overridesExpanded = !step.model.overridesExpanded
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Accessible.name: label.text

        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "settingsRounded"
                size: 16
                color: Theme.colors.textMuted
            }
            Text {
                id: label
                objectName: "helperLine"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Having issues with specific sites?")
                font: Theme.textStyles.bodySmall.font
                color: toggle.hovered ? Theme.colors.textPrimary : Theme.colors.textSecondary
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "expandMore"
                size: 18
                color: Theme.colors.textMuted
                rotation: step.model.overridesExpanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: Motion.fast } }
            }
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        FocusRing {
            controlRadius: 8
            shown: toggle.visualFocus
        }
    }

    // Grows from its top edge; closing it keeps both lists (they are still sent).
    Item {
        id: overrides
        objectName: "overridesSection"
        readonly property bool open: step.model.overridesExpanded
        width: parent.width
        height: open ? overridesColumn.implicitHeight + 16 : 0
        visible: height > 0.5
        clip: true
        Behavior on height { NumberAnimation { duration: Motion.normal; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutCubic } }

        Column {
            id: overridesColumn
            y: 16
            width: parent.width
            spacing: 20

            Text {
                width: parent.width
                objectName: "helperLine"
                text: qsTr("Hard overrides bypass the AI entirely. Use these for sites that are consistently misclassified.")
                wrapMode: Text.Wrap
                font: Theme.textStyles.bodySmall.font
                color: Theme.colors.textSecondary
            }
            OverrideListEditor {
                id: allowEditor
                width: parent.width
                model: step.model
                list: NewSessionWizardModel.AllowList
                namePrefix: "allow"
                title: qsTr("Always allow")
                titleIcon: "checkCircleOutline"
                tone: Theme.colors.success
            }
            OverrideListEditor {
                id: blockEditor
                width: parent.width
                model: step.model
                list: NewSessionWizardModel.BlockList
                namePrefix: "block"
                title: qsTr("Always block")
                titleIcon: "block"
                tone: Theme.colors.error
            }
        }
    }
}
