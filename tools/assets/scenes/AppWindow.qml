import QtQuick

// Our own window in a clip: the step's card with its button.
DesktopWindow {
    id: root
    property string step
    property string heading
    property string button
    property string status
    property real pressed: 0

    title: "Tarnwick"
    width: 300; height: 190

    Column {
        x: 20; y: 16; spacing: 10
        Text { text: root.step; font.pixelSize: 22; font.bold: true; color: "#5b6cff" }
        Text { text: root.heading; font.pixelSize: 15; font.bold: true; color: "#1d2026" }
        Rectangle {
            width: 200; height: 34; radius: 17
            color: root.pressed > 0 ? "#4654d8" : "#5b6cff"
            Text { anchors.centerIn: parent; text: root.button; color: "white"; font.pixelSize: 13; font.bold: true }
        }
        Text { text: root.status; font.pixelSize: 12; color: "#5a5f69" }
    }
}
