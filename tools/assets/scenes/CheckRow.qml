import QtQuick

// A check box with its label.
Row {
    property alias text: label.text
    property bool checked: false
    spacing: 8
    Rectangle {
        width: 16; height: 16; radius: 3
        anchors.verticalCenter: parent.verticalCenter
        color: parent.checked ? "#3b63d9" : "white"
        border.color: parent.checked ? "#3b63d9" : "#8c8f99"
        Text { anchors.centerIn: parent; text: "\u2713"; color: "white"; font.pixelSize: 12; visible: parent.parent.checked }
    }
    Text { id: label; font.pixelSize: 13; color: "#1d2026"; anchors.verticalCenter: parent.verticalCenter }
}
