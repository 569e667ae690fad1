import QtQuick
import Tarnwick.Foundation

// Stands in for a screen that is not built yet.
Item {
    id: page

    property string routeName
    property var routeArguments: ({})
    property string title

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
        // Until the account screen exists, the home stand-in offers sign-out.
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.routeName === "/main" && RootScope.container.auth.isAuthenticated
            topPadding: 16
            text: qsTr("Sign out")
            font: Theme.textStyles.link.font
            color: Theme.textStyles.link.color
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: RootScope.signOut()
            }
        }
    }
}
