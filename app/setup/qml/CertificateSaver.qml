import QtQuick

// Stub until the certificate save lands: busy from save() until the test
// answers for the save dialog with cancelDialog().
Item {
    id: saver

    property string logName
    readonly property bool busy: _busy
    readonly property string errorText: ""
    property bool _busy: false

    function save() {
        if (!_busy)
            _busy = true
    }
    function cancelDialog() { _busy = false }

    visible: false
}
