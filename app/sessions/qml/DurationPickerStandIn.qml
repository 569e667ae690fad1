import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look

// Stands in for the shared duration picker until it lands: hours, minutes
// and "No limit", reporting every change the user makes.
Column {
    id: picker

    property int initialHours: 0
    property int initialMinutes: 0
    property bool initialUnlimited: false
    property bool unlimited: initialUnlimited

    signal durationChanged(int minutes, bool unlimited)

    spacing: 12

    function report() {
        const h = parseInt(hours.text, 10) || 0
        const m = parseInt(minutes.text, 10) || 0
        picker.durationChanged(h * 60 + m, picker.unlimited)
    }
    function two(n) { return n < 10 ? "0" + n : "" + n }

    Row {
        spacing: 12
        opacity: picker.unlimited ? 0.3 : 1
        enabled: !picker.unlimited

        Column {
            spacing: 4
            Text { text: qsTr("hr"); font: Theme.textStyles.captionMuted.font; color: Theme.colors.textMuted }
            NumberField {
                id: hours
                objectName: "pickerHours"
                text: picker.two(picker.initialUnlimited ? 0 : picker.initialHours)
            }
        }
        Column {
            spacing: 4
            Text { text: qsTr("min"); font: Theme.textStyles.captionMuted.font; color: Theme.colors.textMuted }
            NumberField {
                id: minutes
                objectName: "pickerMinutes"
                text: picker.two(picker.initialUnlimited ? 0 : picker.initialMinutes)
            }
        }
    }

    TextButton {
        objectName: "pickerNoLimit"
        boxed: true
        iconName: picker.unlimited ? "checkCircle" : ""
        text: qsTr("No limit")
        onActivated: {
            picker.unlimited = !picker.unlimited
            picker.report()
        }
    }

    component NumberField: TextField {
        width: 84
        maximumLength: 2
        validator: IntValidator { bottom: 0; top: 99 }
        horizontalAlignment: Text.AlignHCenter
        font: Theme.textStyles.title.font
        color: Theme.colors.textPrimary
        selectByMouse: true
        onTextEdited: picker.report()
        background: Rectangle {
            radius: 10
            color: parent.activeFocus ? Theme.colors.accentSoft : Theme.colors.surfaceRaised
            border.width: parent.activeFocus ? 1 : 0
            border.color: Theme.colors.accentBorder
        }
    }
}
