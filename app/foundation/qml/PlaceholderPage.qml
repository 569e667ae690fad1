import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// Stands in for a screen that is not built yet. A pushed one offers the way
// back; the home stand-in offers sign-out until the account screen exists.
FocusScope {
    id: page

    property string routeName
    property var routeArguments: ({})
    property string title

    TextButton {
        id: back
        objectName: "placeholderBackButton"
        x: 24
        y: 24
        visible: RootScope.navigator.depth > 1
        focus: visible
        iconName: "back"
        text: qsTr("Back")
        font: Theme.textStyles.link.font
        color: Theme.colors.textMuted
        hoverColor: Theme.colors.textPrimary
        onActivated: RootScope.navigator.pop()
    }

    Column {
        anchors.centerIn: parent
        spacing: 8

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.title
            font: Theme.textStyles.headline.font
            color: Theme.textStyles.headline.color
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.routeName
            font: Theme.textStyles.captionMuted.font
            color: Theme.textStyles.captionMuted.color
        }
        Item { width: 1; height: 8 }
        TextButton {
            objectName: "placeholderSignOutButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.routeName === RootScope.homeRoute && RootScope.container.auth.isAuthenticated
            focus: !back.visible && visible
            text: qsTr("Sign out")
            font: Theme.textStyles.link.font
            color: Theme.textStyles.link.color
            onActivated: RootScope.signOut()
        }
    }
}
