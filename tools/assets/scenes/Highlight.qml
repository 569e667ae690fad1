import QtQuick

// The ring that marks what the user is to click on a guide screenshot. Its
// place is read again when the scene's `t` moves, once the layout has settled.
Rectangle {
    property Item target
    readonly property point at: {
        parent.t
        return target ? target.mapToItem(parent, 0, 0) : Qt.point(0, 0)
    }
    x: at.x - 5
    y: at.y - 5
    width: target ? target.width + 10 : 0
    height: target ? target.height + 10 : 0
    radius: 8
    color: "transparent"
    border.width: 3
    border.color: "#f08a24"
}
