import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// "about:settings" on a chip with a copy button. A press copies it and shows
// a check ("Copied") until 2 s after the last press.
Row {
    id: chip
    objectName: "copyChip"

    readonly property string value: "about:settings"
    readonly property alias copied: copiedFlag.value
    readonly property var colors: Theme.colors

    function copyAboutSettings() {
        SetupAssets.copyText(value)
        copiedFlag.raise()
    }

    spacing: 6

    TransientFlag {
        id: copiedFlag
        objectName: "copyChipCopiedFlag"
    }

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: label.implicitWidth + 16
        height: label.implicitHeight + 6
        radius: 6
        color: chip.colors.accentSoft
        border.width: 1
        border.color: chip.colors.accentBorder

        Text {
            id: label
            anchors.centerIn: parent
            text: chip.value
            // The desktop's monospaced family: the Mac and Windows ones are not installed here.
            font.family: "monospace"
            font.pixelSize: 13
            color: chip.colors.accent
        }
    }
    RoundIconButton {
        objectName: "copyChipButton"
        anchors.verticalCenter: parent.verticalCenter
        size: 26
        iconSize: 13
        icon: chip.copied ? "check" : "copy"
        toolTip: chip.copied ? qsTr("Copied") : qsTr("Copy to clipboard")
        tint: chip.copied ? chip.colors.accent : undefined
        onClicked: chip.copyAboutSettings()
    }
}
