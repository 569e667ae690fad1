import QtQuick
import Tarnwick.Sessions

// A duration picker at 1 h 30 min beside a field that takes the focus away.
FocusScope {
    id: root

    property var last: null
    property int reports: 0

    width: 800
    height: 400

    DurationPicker {
        objectName: "picker"
        x: 100
        y: 40
        width: 600
        initialHours: 1
        initialMinutes: 30
        onPicked: (minutes, unlimited) => {
            root.last = { minutes: minutes, unlimited: unlimited }
            root.reports += 1
        }
    }
    TextInput {
        objectName: "elsewhere"
        x: 100
        y: 340
        width: 200
        height: 30
    }
}
