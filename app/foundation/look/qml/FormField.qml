import QtQuick
import Tarnwick.Look
import QtQuick.Controls

// A text field with an optional label above, leading icon and trailing icon
// action, and the validator's message below. The line turns to a 2 px accent
// while the field has the keyboard, to the error colour while it has a message.
Column {
    id: field

    property alias text: input.text
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias input: input
    property string label
    property string icon
    property string trailingIcon
    property string trailingHint
    property string trailingName
    property string errorText

    signal accepted()
    signal trailingActivated()

    spacing: 6

    function forceActiveFocus() { input.forceActiveFocus() }

    Text {
        visible: field.label.length > 0
        text: field.label
        font: LookTheme.fonts.bodySmall || Qt.font({ family: "Outfit", pixelSize: 13 })
        color: LookTheme.textColors.bodySmall || LookTheme.colors.textSecondary
    }
    TextField {
        id: input
        width: parent.width
        leftPadding: field.icon.length > 0 ? 48 : 16
        rightPadding: field.trailingIcon.length > 0 ? 48 : 16
        topPadding: 14
        bottomPadding: 14
        font: LookTheme.fonts.body || Qt.font({ family: "Outfit", pixelSize: 14 })
        color: LookTheme.colors.textPrimary
        selectByMouse: true
        onAccepted: field.accepted()
        background: Rectangle {
            radius: 12
            color: LookTheme.colors.surface
            border.width: input.activeFocus ? 2 : 1
            border.color: field.errorText.length > 0 ? LookTheme.colors.error
                        : input.activeFocus ? LookTheme.colors.accent : LookTheme.colors.border
        }
        Loader {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            active: field.icon.length > 0
            sourceComponent: Icon {
                name: field.icon
                size: 20
                color: LookTheme.colors.textMuted
            }
        }
        // The icon stays where a bare 20 px glyph 16 px from the edge would
        // be; the box around it is the larger target.
        IconButton {
            objectName: field.trailingName
            visible: field.trailingIcon.length > 0
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            iconName: field.trailingIcon
            iconSize: 20
            hoverFill: "transparent"
            hoverTint: LookTheme.colors.textMuted
            hint: field.trailingHint
            onActivated: field.trailingActivated()
        }
    }
    Text {
        visible: field.errorText.length > 0
        text: field.errorText
        font: LookTheme.fonts.captionMuted || Qt.font({ family: "Outfit", pixelSize: 12 })
        color: LookTheme.colors.error
    }
}
