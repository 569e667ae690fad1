import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// The top bar of the home page, the new-session wizard and the account page:
// an optional leading mark and the title at the start; "Account", the theme
// switch and "Settings" at the end. Pass `leadingIcon` (an icon name, drawn at
// 20 px in the muted colour) or, for a control of your own, `leading`. A page
// pushed over another sets `showsBack`: a Back button leads the bar and sends
// `backRequested`.
Rectangle {
    id: bar
    objectName: "headerBar"

    property string title
    property string leadingIcon
    property Component leading: null
    property bool showsBack: false

    signal backRequested()

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    readonly property bool hasLeading: showsBack || leading !== null || leadingIcon.length > 0
    property alias controller: controller

    // The settings dialog over the window; the bar does not wait for it. A
    // second press while it is open gives the same dialog.
    property var settings: null
    function openSettings() {
        if (settings)
            return settings
        let top = bar
        while (top.parent)
            top = top.parent
        settings = settingsDialog.createObject(top, { returnFocus: settingsButton })
        settings.closed.connect(function() { bar.settings = null })
        settings.open()
        return settings
    }

    implicitHeight: 56
    color: colors.background

    // An action of the bar: a 36 px box, lit under the pointer, the icon at 20 px.
    component HeaderAction: IconButton {
        implicitWidth: 36
        implicitHeight: 36
        radius: 10
        iconSize: 20
        hoverFill: Qt.rgba(Theme.colors.textPrimary.r, Theme.colors.textPrimary.g, Theme.colors.textPrimary.b, 0.08)
    }

    HeaderBarController {
        id: controller
    }

    Component {
        id: settingsDialog
        AppSettingsDialog {}
    }

    Component {
        id: backAction
        HeaderAction {
            objectName: "headerBackButton"
            iconName: "arrowBack"
            hint: qsTr("Back")
            onActivated: bar.backRequested()
        }
    }

    Component {
        id: leadingIconMark
        Icon {
            name: bar.leadingIcon
            size: 20
            color: bar.colors.textMuted
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: bar.colors.border
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 12
        spacing: 0

        Loader {
            objectName: "headerLeading"
            Layout.alignment: Qt.AlignVCenter
            visible: bar.hasLeading
            active: bar.hasLeading
            sourceComponent: bar.showsBack ? backAction : bar.leading !== null ? bar.leading : leadingIconMark
        }
        Item {
            visible: bar.hasLeading
            implicitWidth: 10
        }
        // The page's name: a heading, not set like the bar's controls.
        Text {
            objectName: "headerTitle"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: bar.title
            elide: Text.ElideRight
            font: Qt.font({ family: bar.styles.title.family, pixelSize: 17, weight: Font.Bold })
            color: bar.colors.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        HeaderAction {
            id: accountButton
            objectName: "headerAccountButton"
            iconName: "account"
            hint: qsTr("Account")
            onActivated: controller.openAccount()
        }
        // The theme switch, reachable by Tab: Space or Enter toggles it.
        Item {
            id: themeSwitch
            objectName: "headerThemeSwitch"
            Layout.leftMargin: 2 + 4
            Layout.rightMargin: 4 + 2
            implicitWidth: toggle.implicitWidth
            implicitHeight: toggle.implicitHeight
            activeFocusOnTab: true

            Keys.onSpacePressed: Theme.toggle()
            Keys.onReturnPressed: Theme.toggle()
            Keys.onEnterPressed: Theme.toggle()

            ThemeToggleButton {
                id: toggle
                anchors.fill: parent
                dark: Theme.isDarkMode
                accent: bar.colors.accent
                surfaceRaised: bar.colors.surfaceRaised
                border: bar.colors.border
                textPrimary: bar.colors.textPrimary
                onChangeRequested: Theme.toggle()
            }
            FocusRing {
                controlRadius: height / 2
                shown: themeSwitch.activeFocus
            }
        }
        HeaderAction {
            id: settingsButton
            objectName: "headerSettingsButton"
            iconName: "settings"
            hint: qsTr("Settings")
            onActivated: bar.openSettings()
        }
    }
}
