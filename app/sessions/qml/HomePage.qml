import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// The home route: the header, then the session history as cards, an empty
// page with "Start" when there is none yet, or a spinner while the first
// page loads. "New Focus Session" and "Start" open the new-session wizard.
FocusScope {
    id: page
    objectName: "homePage"

    property string routeName
    property var routeArguments: ({})
    property string title

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    property alias controller: controller

    // One hover animation (320 ms) serves "New Focus Session" and the empty
    // page's "Start", which are never shown together.
    property real hoverValue: 0
    readonly property real hover: Curves.transform(Curves.easeOutCubic, hoverValue)
    function setHovered(on) {
        hoverAnimation.stop()
        hoverAnimation.to = on ? 1 : 0
        hoverAnimation.duration = Math.round(320 * Math.abs(hoverAnimation.to - hoverValue))
        hoverAnimation.start()
    }
    NumberAnimation { id: hoverAnimation; target: page; property: "hoverValue" }

    HomeController {
        id: controller
        objectName: "homeController"
        updateGate: gate
        routeArguments: page.routeArguments
        onSnackBarRequested: (text, durationMs) => Feedback.showSnackBar(page, text, durationMs)
        onToastRequested: message => toasts.show(message)
    }
    UpdateGateController { id: gate }

    // The set-up check, the update finalisation and the pending rating.
    HomeStartupPrompts {
        id: startup
        anchors.fill: parent
        routeArguments: page.routeArguments
    }

    Component.onCompleted: {
        controller.start()
        startup.run()
    }

    Rectangle {
        anchors.fill: parent
        color: page.colors.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        HeaderBar {
            id: header
            objectName: "header"
            Layout.fillWidth: true
            title: qsTr("Session History")
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true

            ProgressSpinner {
                objectName: "homeLoading"
                anchors.centerIn: parent
                width: 36
                height: 36
                strokeWidth: 3
                visible: controller.body === HomeController.Loading
                accent: page.colors.accent
                track: "transparent"
            }

            Loader {
                anchors.fill: parent
                active: controller.body === HomeController.Empty
                sourceComponent: EmptyHomeStart {
                    hover: page.hover
                    onPointerHover: hovering => page.setHovered(hovering)
                    onActivated: controller.openNewSessionWizard()
                }
            }

            Loader {
                id: historyLoader
                anchors.fill: parent
                active: controller.body === HomeController.Items
                focus: active
                sourceComponent: EntranceWrapper {
                    factor: 0.15
                    focus: true
                    SessionHistoryView {
                        objectName: "historyView"
                        width: body.width
                        height: body.height
                        focus: true
                        home: controller
                        hover: page.hover
                        onNewSessionHovered: hovering => page.setHovered(hovering)
                        onNewSessionActivated: controller.openNewSessionWizard()
                    }
                }
            }
        }
    }

    // The page's overlay for the success toast, 20 px from its sides and bottom.
    Item {
        id: toasts
        anchors.fill: parent
        anchors.margins: 20
        z: 10

        function show(message) {
            toastComponent.createObject(toasts, { message: message })
        }

        Component {
            id: toastComponent
            SuccessToast {
                objectName: "successToast"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                onDismissed: destroy()
            }
        }
    }
}
