import QtQuick
import Tarnwick.Look
import QtQuick.Controls

// A wait. As a page: the page background, a pulsing figure and a message
// ("Loading…" unless told). `compact`: a 22 px accent spinner, centred in
// whatever it fills, for a panel whose content is on its way.
Rectangle {
    id: view

    property string message: qsTr("Loading…")
    property bool compact: false
    property real phase: 0

    color: compact ? "transparent" : LookTheme.colors.background

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1600
        loops: Animation.Infinite
        running: view.visible && !view.compact && view.WindowShowing.shown
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: view.compact
        width: 22
        height: 22
        running: view.visible && view.compact && view.WindowShowing.shown
        palette.dark: LookTheme.colors.accent
    }

    Column {
        anchors.centerIn: parent
        visible: !view.compact
        spacing: 20

        Item {
            width: 80
            height: 80
            anchors.horizontalCenter: parent.horizontalCenter

            Rectangle {
                readonly property real pulse: Math.sin(2 * Math.PI * view.phase)
                anchors.centerIn: parent
                width: 44 + 12 * pulse
                height: width
                radius: width / 2
                color: LookTheme.colors.accentSoft
                border.width: 2
                border.color: LookTheme.colors.accent
                opacity: 0.75 + 0.25 * pulse
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.message
            font: LookTheme.fonts.bodySmall || Qt.font({ family: "Outfit", pixelSize: 13 })
            color: LookTheme.textColors.bodySmall || LookTheme.colors.textSecondary
        }
    }
}
