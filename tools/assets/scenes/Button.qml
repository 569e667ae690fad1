import QtQuick

// A plain push button of the drawn browser.
Rectangle {
    property alias text: label.text
    property bool primary: false
    width: label.implicitWidth + 28
    height: 30
    radius: 4
    color: primary ? "#3b63d9" : "#e9eaee"
    border.color: primary ? "#3b63d9" : "#c5c7cf"
    Text { id: label; anchors.centerIn: parent; font.pixelSize: 13; color: parent.primary ? "white" : "#1d2026" }
}
