import QtQuick

// A neutral Gecko-family browser window: one tab, the address bar and the
// settings page with its side navigation. No vendor's marks.
Rectangle {
    id: root
    property string address: "about:settings"
    property string search: ""
    default property alias page: content.data

    color: "#f9f9fb"

    Rectangle {
        id: tabs
        width: parent.width; height: 38
        color: "#e3e4ea"
        Rectangle {
            x: 10; y: 6; width: 220; height: 32; radius: 6
            color: "#f9f9fb"
            Text { x: 12; anchors.verticalCenter: parent.verticalCenter; text: "Settings"; font.pixelSize: 13; color: "#1d2026" }
            Text { anchors.right: parent.right; anchors.rightMargin: 10; anchors.verticalCenter: parent.verticalCenter; text: "\u00d7"; font.pixelSize: 14; color: "#5a5f69" }
        }
    }
    Rectangle {
        id: toolbar
        y: tabs.height; width: parent.width; height: 44
        color: "#f9f9fb"
        Text { x: 14; anchors.verticalCenter: parent.verticalCenter; text: "\u2190   \u2192   \u21bb"; font.pixelSize: 15; color: "#5a5f69" }
        Rectangle {
            x: 110; anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 170; height: 30; radius: 6
            color: "#eeeff3"; border.color: "#d6d8de"
            Text { x: 12; anchors.verticalCenter: parent.verticalCenter; text: root.address; font.pixelSize: 13; color: "#1d2026" }
        }
        Text { anchors.right: parent.right; anchors.rightMargin: 18; anchors.verticalCenter: parent.verticalCenter; text: "\u2261"; font.pixelSize: 20; color: "#5a5f69" }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#dcdde3" }
    }

    Column {
        x: 30; y: toolbar.y + toolbar.height + 34; spacing: 6
        Repeater {
            model: ["General", "Home", "Search", "Privacy & Security", "Sync"]
            Rectangle {
                width: 190; height: 34; radius: 6
                color: modelData === "Privacy & Security" ? "#e2e7fb" : "transparent"
                Text {
                    x: 12; anchors.verticalCenter: parent.verticalCenter; text: modelData; font.pixelSize: 14
                    color: modelData === "Privacy & Security" ? "#2b4fc2" : "#30343c"
                }
            }
        }
    }

    Rectangle {
        id: searchBox
        anchors.right: parent.right; anchors.rightMargin: 40
        y: toolbar.y + toolbar.height + 20
        width: 240; height: 32; radius: 6
        color: "white"; border.color: root.search ? "#3b63d9" : "#c5c7cf"; border.width: root.search ? 2 : 1
        Text {
            x: 12; anchors.verticalCenter: parent.verticalCenter
            text: root.search || "Find in Settings"
            font.pixelSize: 13; color: root.search ? "#1d2026" : "#8c8f99"
        }
    }

    Item {
        id: content
        x: 260; y: searchBox.y + searchBox.height + 20
        width: parent.width - x - 40
        height: parent.height - y - 20
    }
}
