import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// How long a focus session runs (Part 2.111): two two-digit fields for hours
// and minutes on a card, five preset chips and "No limit". Set up once from
// `initialHours`, `initialMinutes` and `initialUnlimited` (later changes of
// these do not reset it); every change the user makes is reported through
// `picked` with the whole minutes (0 when unlimited) and the unlimited mark.
// The rules live in DurationPickerController; this file lays out and animates.
//
//     DurationPicker {
//         initialHours: 1; initialMinutes: 30
//         onPicked: (minutes, unlimited) => selection = { minutes, unlimited }
//     }
FocusScope {
    id: picker

    property int initialHours: 0
    property int initialMinutes: 0
    property bool initialUnlimited: false
    // Whether the "No limit" chip is offered.
    property bool noLimitEnabled: true

    readonly property alias controller: controller
    readonly property bool unlimited: controller.unlimited
    readonly property int hours: controller.hours
    readonly property int minutes: controller.minutes
    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles

    signal picked(var minutes, bool unlimited)

    implicitWidth: 600
    implicitHeight: column.implicitHeight

    function inputOf(field) {
        return field === DurationPickerController.Hours ? hoursField.input : minutesField.input
    }

    DurationPickerController {
        id: controller
        onPicked: (minutes, unlimited) => picker.picked(minutes, unlimited)
        onSelectAllRequested: field => {
            const input = picker.inputOf(field)
            if (input.activeFocus)
                input.selectAll()
        }
        onFocusReleaseRequested: field => picker.inputOf(field).focus = false
        onFocusRequested: field => picker.inputOf(field).forceActiveFocus()
    }

    Component.onCompleted: controller.setUp(initialHours, initialMinutes, initialUnlimited)

    Column {
        id: column
        width: parent.width
        spacing: 12

        DecoratedBox {
            id: timeBox
            objectName: "durationTimeBox"
            width: parent.width
            height: fields.implicitHeight + 48
            decoration: Decorations.cardDecoration(picker.colors, Theme.isDarkMode)
            // Dimmed and deaf while there is no limit. Not through `enabled`: that
            // takes the focus away while the flag changes, and the commit that
            // follows would change the flag again.
            readonly property bool deaf: controller.unlimited
            opacity: controller.unlimited ? 0.3 : 1
            Behavior on opacity { NumberAnimation { duration: Motion.fast } }

            Row {
                id: fields
                anchors.centerIn: parent
                spacing: 14

                TimeField {
                    id: hoursField
                    field: DurationPickerController.Hours
                    label: qsTr("hr")
                    inputName: "durationHoursInput"
                    text: controller.hoursText
                }
                Text {
                    // Level with the inputs, below the labels.
                    anchors.bottom: parent.bottom
                    height: 64
                    verticalAlignment: Text.AlignVCenter
                    text: ":"
                    font.family: picker.styles.display.family
                    font.pixelSize: 48
                    font.weight: 300
                    color: picker.colors.textMuted
                }
                TimeField {
                    id: minutesField
                    field: DurationPickerController.Minutes
                    label: qsTr("min")
                    inputName: "durationMinutesInput"
                    text: controller.minutesText
                }
            }
            MouseArea {
                anchors.fill: parent
                visible: timeBox.deaf
                hoverEnabled: true
                acceptedButtons: Qt.AllButtons
            }
        }

        Flow {
            width: parent.width
            spacing: 8

            Repeater {
                model: controller.presets
                DurationPresetChip {
                    required property var modelData
                    required property int index
                    objectName: "durationPreset" + index
                    iconName: "timer"
                    label: modelData.label
                    selected: controller.selectedPreset === index
                    onTapped: controller.tapPreset(index)
                }
            }
            DurationPresetChip {
                objectName: "durationNoLimit"
                visible: picker.noLimitEnabled
                iconName: "allInclusive"
                label: qsTr("No limit")
                selected: controller.unlimited
                onTapped: controller.tapNoLimit()
            }
        }
    }

    // A label above an 84 × 64 two-digit input.
    component TimeField: Column {
        id: timeField

        property int field
        property alias label: caption.text
        property alias text: input.text
        property alias inputName: input.objectName
        readonly property alias input: input

        spacing: 6

        Text {
            id: caption
            anchors.horizontalCenter: parent.horizontalCenter
            font: picker.styles.caption.font
            color: picker.colors.textMuted
        }
        Rectangle {
            width: 84
            height: 64
            radius: 10
            color: input.activeFocus ? picker.colors.accentSoft : picker.colors.surfaceRaised
            border.width: 1
            border.color: input.activeFocus ? picker.colors.accentBorder : "transparent"
            Behavior on color { ColorAnimation { duration: Motion.fast } }
            Behavior on border.color { ColorAnimation { duration: Motion.fast } }

            TextInput {
                id: input
                anchors.fill: parent
                horizontalAlignment: TextInput.AlignHCenter
                verticalAlignment: TextInput.AlignVCenter
                font.family: picker.styles.display.family
                font.pixelSize: 48
                font.weight: 500
                color: activeFocus ? picker.colors.accent : picker.colors.textPrimary
                selectionColor: Qt.rgba(picker.colors.accent.r, picker.colors.accent.g, picker.colors.accent.b,
                                        activeFocus ? 0.3 : 0)
                selectedTextColor: color
                maximumLength: 2
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,2}/ }
                inputMethodHints: Qt.ImhDigitsOnly
                clip: true
                readOnly: timeBox.deaf
                activeFocusOnTab: !timeBox.deaf || activeFocus
                Behavior on color { ColorAnimation { duration: Motion.fast } }

                onTextEdited: controller.edit(timeField.field, text)
                onAccepted: controller.submit(timeField.field)
                onActiveFocusChanged: {
                    if (activeFocus)
                        selectAll()
                    else
                        controller.commit(timeField.field)
                }

                // A tap takes the keyboard and selects the whole field.
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.IBeamCursor
                    onPressed: {
                        input.forceActiveFocus(Qt.MouseFocusReason)
                        input.selectAll()
                    }
                }
            }
        }
    }
}
