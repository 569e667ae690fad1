import QtQuick

Item {
    property real t: 0
    Browser {
        id: browser
        anchors.fill: parent
        search: "cert"

        Column {
            spacing: 14
            Text { text: "Search Results"; font.pixelSize: 22; font.bold: true; color: "#1d2026" }
            Rectangle { width: 620; height: 1; color: "#dcdde3" }
            Text { text: "Certificates"; font.pixelSize: 16; font.bold: true; color: "#1d2026" }
            CheckRow {
                checked: true
                text: "Query OCSP responder servers to confirm the current validity of certificates"
            }
            Row {
                spacing: 12
                Button { id: view; text: "View Certificates\u2026" }
                Button { text: "Security Devices\u2026" }
            }
        }
    }
    Highlight { target: view }
}
