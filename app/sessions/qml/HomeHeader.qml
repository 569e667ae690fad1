import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// Holds the home page's place for the shared header bar: its title and
// leading history mark. Until that bar lands, "Sign out" keeps the way out
// that the home placeholder offered.
Item {
    id: header

    readonly property string title: qsTr("Session History")

    implicitHeight: 56

    Row {
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "history"
            size: 20
            color: Theme.colors.textMuted
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: header.title
            font: Qt.font({ family: Theme.textStyles.label.family, pixelSize: 15,
                            weight: Theme.textStyles.label.weight, letterSpacing: 0.2 })
            color: Theme.colors.textPrimary
        }
    }

    TextButton {
        objectName: "homeSignOutButton"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        visible: RootScope.container !== null && RootScope.container.auth.isAuthenticated
        boxed: true
        text: qsTr("Sign out")
        font: Theme.textStyles.buttonSmall.font
        color: Theme.colors.textMuted
        hoverColor: Theme.colors.textPrimary
        onActivated: RootScope.signOut()
    }
}
