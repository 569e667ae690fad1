import QtQuick
import "Ease.js" as Ease

// A clip that runs our button and then answers the administrator prompt
// `prompts` times; our window reports the new state at the end.
Item {
    id: root
    property real t: 0
    property string step
    property string heading
    property string button
    property string doneStatus
    property var prompts: []

    readonly property real toButton: Ease.phase(t, 0.04, 0.18)
    readonly property bool clicked: t > 0.20
    readonly property real promptSpan: 0.72 / Math.max(1, prompts.length)
    readonly property int promptIndex: clicked ? Math.min(prompts.length - 1, Math.floor((t - 0.22) / promptSpan)) : -1
    readonly property real local: clicked ? Math.max(0, Math.min(1, (t - 0.22 - promptIndex * promptSpan) / promptSpan)) : 0
    readonly property bool done: t > 0.22 + prompts.length * promptSpan - 0.02

    Desk { anchors.fill: parent }

    AppWindow {
        id: app
        x: 28; y: 60
        step: root.step
        heading: root.heading
        button: root.button
        pressed: root.t > 0.18 && root.t < 0.22 ? 1 : 0
        status: root.done ? root.doneStatus : (root.clicked ? "Waiting for approval..." : "")
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: prompt.visible ? 0.25 * prompt.opacity : 0
    }

    DesktopWindow {
        id: prompt
        title: "Authentication Required"
        visible: root.promptIndex >= 0 && !root.done
        opacity: Ease.phase(root.local, 0, 0.12)
        width: 330; height: 170
        x: (root.width - width) / 2 + 60; y: 110

        Column {
            x: 20; y: 14; spacing: 10
            Text {
                width: 290
                wrapMode: Text.Wrap
                text: root.promptIndex >= 0 ? root.prompts[root.promptIndex] : ""
                font.pixelSize: 12; color: "#1d2026"
            }
            Rectangle {
                width: 290; height: 28; radius: 5
                color: "white"; border.color: "#b9bdc6"
                Text {
                    x: 8; anchors.verticalCenter: parent.verticalCenter
                    text: "\u2022".repeat(Math.round(8 * Ease.phase(root.local, 0.2, 0.55)))
                    font.pixelSize: 14; color: "#1d2026"
                }
            }
            Row {
                spacing: 10
                anchors.right: parent.right
                Rectangle {
                    width: 80; height: 28; radius: 5; color: "#e7e9ee"
                    Text { anchors.centerIn: parent; text: "Cancel"; font.pixelSize: 12; color: "#30343c" }
                }
                Rectangle {
                    id: ok
                    width: 110; height: 28; radius: 5
                    color: root.local > 0.82 ? "#4654d8" : "#5b6cff"
                    Text { anchors.centerIn: parent; text: "Authenticate"; font.pixelSize: 12; color: "white" }
                }
            }
        }
    }

    Pointer {
        readonly property point start: Qt.point(470, 360)
        readonly property point onButton: Qt.point(app.x + 120, app.y + 123)
        readonly property point onOk: Qt.point(prompt.x + 20 + 290 - 55, prompt.y + 30 + 14 + 32 + 10 + 28 + 10 + 14)
        readonly property real toOk: root.promptIndex >= 0 ? Ease.phase(root.local, 0.55, 0.8) : 0
        readonly property point from: root.promptIndex > 0 ? onOk : Qt.point(Ease.mix(start.x, onButton.x, root.toButton),
                                                                              Ease.mix(start.y, onButton.y, root.toButton))
        x: root.promptIndex > 0 ? onOk.x : Ease.mix(from.x, onOk.x, toOk)
        y: root.promptIndex > 0 ? onOk.y : Ease.mix(from.y, onOk.y, toOk)
        pressed: (root.t > 0.18 && root.t < 0.22) || (root.local > 0.82 && root.local < 0.9)
    }
}
