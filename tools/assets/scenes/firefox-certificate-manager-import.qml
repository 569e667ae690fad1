import QtQuick

Item {
    property real t: 0
    Browser { anchors.fill: parent; search: "cert" }
    Rectangle { anchors.fill: parent; color: "black"; opacity: 0.3 }

    DesktopWindow {
        id: dialog
        title: "Certificate Manager"
        width: 720; height: 440
        anchors.centerIn: parent
        bodyColor: "#f9f9fb"

        Row {
            id: tabRow
            x: 16; y: 14; spacing: 4
            Repeater {
                model: ["Your Certificates", "Authentication Decisions", "People", "Servers", "Authorities"]
                Rectangle {
                    id: tab
                    width: label.implicitWidth + 24; height: 30; radius: 4
                    color: modelData === "Authorities" ? "white" : "transparent"
                    border.color: modelData === "Authorities" ? "#c5c7cf" : "transparent"
                    Text { id: label; anchors.centerIn: parent; text: modelData; font.pixelSize: 13; color: "#1d2026" }
                    Component.onCompleted: if (modelData === "Authorities") authorities.target = tab
                }
            }
        }
        Text { x: 16; y: 56; text: "You have certificates on file that identify these certificate authorities"; font.pixelSize: 13; color: "#30343c" }
        Rectangle {
            x: 16; y: 82; width: parent.width - 32; height: 240
            color: "white"; border.color: "#c5c7cf"
            Column {
                anchors.fill: parent
                Rectangle {
                    width: parent.width; height: 28; color: "#eeeff3"
                    Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: "Certificate Name"; font.pixelSize: 12; font.bold: true; color: "#30343c" }
                    Text { x: 420; anchors.verticalCenter: parent.verticalCenter; text: "Security Device"; font.pixelSize: 12; font.bold: true; color: "#30343c" }
                }
                Repeater {
                    model: ["Example Root Authority", "Sample Trust Services", "Demo Global Root CA", "Placeholder Certificate Authority", "Test Network Root"]
                    Item {
                        width: parent.width; height: 26
                        Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: modelData; font.pixelSize: 12; color: "#1d2026" }
                        Text { x: 420; anchors.verticalCenter: parent.verticalCenter; text: "Builtin Object Token"; font.pixelSize: 12; color: "#5a5f69" }
                    }
                }
            }
        }
        Row {
            x: 16; y: 338; spacing: 8
            Button { text: "View\u2026" }
            Button { text: "Edit Trust\u2026" }
            Button { id: importButton; text: "Import\u2026" }
            Button { text: "Export\u2026" }
            Button { text: "Delete or Distrust\u2026" }
        }
        Button { anchors.right: parent.right; anchors.rightMargin: 16; y: 390 - 30 + 10; text: "OK"; primary: true }
    }
    Highlight { id: authorities }
    Highlight { target: importButton }
}
