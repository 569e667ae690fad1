import QtQuick
import Tarnwick.Look

// Stand-in until the kit's text-link button lands.
Item {
    id: root
    property string text
    property string busyText
    property bool busy: false
    property string leadingIcon
    property string trailingIcon
    property bool animatedTrailingIcon: false
    property bool hasAction: true
    property real fontSize: 13
    signal clicked()

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Text {
        id: label
        text: root.busy && root.busyText.length > 0 ? root.busyText : root.text
        font.pixelSize: root.fontSize
        color: root.enabled ? LookTheme.colors.accent : LookTheme.colors.textMuted
    }
    TapHandler {
        enabled: root.enabled && root.hasAction && !root.busy
        onTapped: root.clicked()
    }
}
