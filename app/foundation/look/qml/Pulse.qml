import QtQuick

// A value that runs 0 → 1 → 0 over 4 s each way, without end.
QtObject {
    id: root

    property bool running: true
    property real value: 0

    property Animation _animation: SequentialAnimation {
        running: root.running
        loops: Animation.Infinite
        NumberAnimation { target: root; property: "value"; from: 0; to: 1; duration: 4000 }
        NumberAnimation { target: root; property: "value"; from: 1; to: 0; duration: 4000 }
    }
}
