import QtQuick

// A switch drawn at `on` (0 off .. 1 on).
Rectangle {
    property real on: 0
    width: 40; height: 22; radius: 11
    color: Qt.rgba(0.36 * on + 0.78 * (1 - on), 0.42 * on + 0.79 * (1 - on), 1.0 * on + 0.82 * (1 - on), 1)
    Rectangle {
        x: 2 + parent.on * 18; y: 2
        width: 18; height: 18; radius: 9
        color: "white"
    }
}
