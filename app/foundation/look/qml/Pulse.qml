import QtQuick

// A value that runs 0 → 1 → 0 over 4 s each way, without end, while `running`.
QtObject {
    id: root

    property bool running: true
    property real value: 0

    // Eight seconds a round trip, stepped once a second by default rather
    // than at the display's rate: each step is a frame of the whole window.
    // `sync()` steps now, so that the steps share the frames of another clock
    // on the page.
    property int stepsPerSecond: 1
    property real _at: 0 // 0 … 2 along the round trip

    function sync() {
        if (!running)
            return
        _timer.restart()
        _step()
    }
    function _step() {
        _at = (_at + _timer.interval / 4000) % 2
        value = _at <= 1 ? _at : 2 - _at
    }

    property Timer _timer: Timer {
        interval: Math.round(1000 / Math.max(1, root.stepsPerSecond))
        repeat: true
        running: root.running
        onTriggered: root._step()
    }
}
