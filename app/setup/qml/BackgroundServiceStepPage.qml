import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// The background service's step: the daemon registered, approved and answering.
SetupStepCard {
    id: card
    objectName: "backgroundServiceStepPage"

    property SetupController setup: null

    title: qsTr("Enable the Background Service")
    done: setup !== null && setup.daemonDone
    chipText: qsTr("Required")
    doneChipText: qsTr("Running")
    description: qsTr("Keeps focus sessions running in the background.")
    primaryText: qsTr("Enable Background Service")
    primaryIcon: "settings"
    busy: setup !== null && setup.daemonBusy
    secondaryText: qsTr("Open Login Items")
    statusText: setup !== null ? setup.backgroundServiceStatusText : ""
    statusIsError: setup !== null && setup.daemonFailed
    asset: "welcome/enable-background-service"
    onPrimaryClicked: setup.run(SetupController.InstallBackgroundService)
    onSecondaryClicked: setup.run(SetupController.OpenLoginItemsSettings)
}
