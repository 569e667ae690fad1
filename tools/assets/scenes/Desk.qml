import QtQuick

// The desktop behind the windows of a tutorial clip.
Rectangle {
    gradient: Gradient {
        GradientStop { position: 0; color: "#dfe4ee" }
        GradientStop { position: 1; color: "#c6cedd" }
    }
    Rectangle {
        width: parent.width; height: 24
        color: "#2f333b"
        Text { x: 12; anchors.verticalCenter: parent.verticalCenter; text: "Activities"; color: "#e8e8e8"; font.pixelSize: 11 }
        Text { anchors.centerIn: parent; text: "10:24"; color: "#e8e8e8"; font.pixelSize: 11 }
    }
}
