import QtQuick
import "Ease.js" as Ease

// A clip that turns a setting on in the desktop's settings: optionally our
// window's button first, which opens the settings; then the pointer switches
// the row on and our window reports the new state.
Item {
    id: root
    property real t: 0
    property bool withApp: true
    property string step
    property string heading
    property string button
    property string doneStatus
    property string pane
    property string rowLabel
    property string rowDetail
    property string rowDetailOn: rowDetail

    // Timeline: pointer to our button, click, settings open, pointer to the
    // switch, switch on, report.
    readonly property real toButton: withApp ? Ease.phase(t, 0.05, 0.25) : 1
    readonly property bool clicked: !withApp || t > 0.28
    readonly property real settingsIn: withApp ? Ease.phase(t, 0.30, 0.40) : 1
    readonly property real toSwitch: Ease.phase(t, withApp ? 0.45 : 0.10, withApp ? 0.65 : 0.45)
    readonly property real switched: Ease.phase(t, withApp ? 0.68 : 0.50, withApp ? 0.74 : 0.58)

    Desk { anchors.fill: parent }

    AppWindow {
        id: app
        x: 28; y: 60
        step: root.step
        heading: root.heading
        button: root.button
        pressed: root.withApp && root.t > 0.26 && root.t < 0.30 ? 1 : 0
        status: root.switched >= 1 ? root.doneStatus : (root.clicked ? "Waiting for approval..." : "")
    }

    DesktopWindow {
        id: settings
        title: "Settings"
        x: 250 + (1 - root.settingsIn) * 30; y: 90
        width: 360; height: 260
        opacity: root.settingsIn

        Rectangle {
            width: 110; height: parent.height
            color: "#eef0f4"
            Column {
                x: 10; y: 12; spacing: 6
                Repeater {
                    model: ["Wi-Fi", "Network", "Displays", "Sound", "Privacy"]
                    Rectangle {
                        width: 90; height: 24; radius: 5
                        color: modelData === root.pane ? "#d9ddf9" : "transparent"
                        Text { x: 8; anchors.verticalCenter: parent.verticalCenter; text: modelData; font.pixelSize: 12; color: "#30343c" }
                    }
                }
            }
        }
        Column {
            x: 126; y: 14; spacing: 12
            Text { text: root.pane; font.pixelSize: 16; font.bold: true; color: "#1d2026" }
            Rectangle {
                width: 220; height: 56; radius: 8
                color: "white"; border.color: "#dde0e6"
                Column {
                    x: 10; anchors.verticalCenter: parent.verticalCenter; spacing: 3
                    Text { text: root.rowLabel; font.pixelSize: 12; font.bold: true; color: "#1d2026" }
                    Text { text: root.switched >= 1 ? root.rowDetailOn : root.rowDetail; font.pixelSize: 11; color: "#5a5f69" }
                }
                Toggle {
                    id: toggle
                    anchors.right: parent.right; anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    on: root.switched
                }
            }
            Rectangle { width: 220; height: 30; radius: 8; color: "white"; border.color: "#dde0e6" }
        }
    }

    Pointer {
        readonly property point start: Qt.point(470, 360)
        readonly property point onButton: Qt.point(app.x + 120, app.y + 30 + 16 + 30 + 10 + 20 + 10 + 17)
        readonly property point onSwitch: Qt.point(settings.x + 126 + 220 - 30, settings.y + 30 + 14 + 28 + 28)
        readonly property point from: Qt.point(Ease.mix(start.x, onButton.x, root.toButton),
                                               Ease.mix(start.y, onButton.y, root.toButton))
        x: Ease.mix(from.x, onSwitch.x, root.toSwitch)
        y: Ease.mix(from.y, onSwitch.y, root.toSwitch)
        pressed: (root.withApp && root.t > 0.26 && root.t < 0.30) || (root.switched > 0 && root.switched < 1)
    }
}
