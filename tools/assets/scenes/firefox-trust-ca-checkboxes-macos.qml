import QtQuick

Item {
    property real t: 0
    Browser { anchors.fill: parent; search: "cert" }
    Rectangle { anchors.fill: parent; color: "black"; opacity: 0.3 }

    DesktopWindow {
        title: "Downloading Certificate"
        width: 600; height: 330
        anchors.centerIn: parent
        bodyColor: "#f9f9fb"

        Column {
            x: 24; y: 18; spacing: 12
            Text { text: "You have been asked to trust a new Certificate Authority (CA)."; font.pixelSize: 13; color: "#1d2026" }
            Text { text: "Do you want to trust \u201cTarnwick\u201d for the following purposes?"; font.pixelSize: 13; color: "#1d2026" }
            CheckRow { id: websites; checked: true; text: "Trust this CA to identify websites." }
            CheckRow { checked: false; text: "Trust this CA to identify email users." }
            Text {
                width: 552; wrapMode: Text.Wrap
                text: "Before trusting this CA for any purpose, you should examine its certificate and its policy and procedures (if available)."
                font.pixelSize: 12; color: "#5a5f69"
            }
            Row {
                spacing: 12
                Button { text: "View" }
                Text { anchors.verticalCenter: parent.verticalCenter; text: "Examine CA certificate"; font.pixelSize: 12; color: "#5a5f69" }
            }
        }
        Row {
            anchors.right: parent.right; anchors.rightMargin: 24
            anchors.bottom: parent.bottom; anchors.bottomMargin: 18
            spacing: 10
            Button { text: "Cancel" }
            Button { id: ok; text: "OK"; primary: true }
        }
    }
    Highlight { target: websites }
    Highlight { target: ok }
}
