import QtQuick
import Tarnwick.Look

// The full-page wait of the focus screens: the page background and, centred,
// the 80 × 80 orbit loader with the message 32 px below it. One 2.4 s spin
// drives both; the message breathes between 50 % and 100 % opacity.
Rectangle {
    id: page

    property string message: qsTr("Loading…")
    readonly property alias spin: loader.value

    color: LookTheme.colors.background

    Column {
        anchors.centerIn: parent
        spacing: 32

        OrbitLoader {
            id: loader
            anchors.horizontalCenter: parent.horizontalCenter
            running: page.visible && page.WindowShowing.shown
        }
        Text {
            objectName: "loadingPageText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.message
            font.family: (LookTheme.fonts.body || Qt.font({ family: "Outfit" })).family
            font.pixelSize: (LookTheme.fonts.body || Qt.font({ pixelSize: 14 })).pixelSize
            font.letterSpacing: 1.2
            color: LookTheme.colors.textMuted
            opacity: 0.5 + 0.5 * loader.pulse
        }
    }
}
