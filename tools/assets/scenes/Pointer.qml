import QtQuick

// A plain arrow pointer; `pressed` shows a ring around its tip.
Item {
    id: root
    property bool pressed: false
    width: 18
    height: 26

    Rectangle {
        x: -10; y: -10
        width: 20; height: 20
        radius: 10
        color: "transparent"
        border.width: 2
        border.color: "#5b6cff"
        visible: root.pressed
    }
    Canvas {
        anchors.fill: parent
        onPaint: {
            const c = getContext("2d")
            c.beginPath()
            c.moveTo(0, 0); c.lineTo(0, 20); c.lineTo(5, 15); c.lineTo(9, 24)
            c.lineTo(12, 23); c.lineTo(8, 14); c.lineTo(15, 14); c.closePath()
            c.fillStyle = "#111111"; c.fill()
            c.lineWidth = 1.2; c.strokeStyle = "#ffffff"; c.stroke()
        }
    }
}
