import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// The proxy's step: started once by the wizard; the pager holds here until
// the host reports it started.
SetupStepCard {
    id: card
    objectName: "proxyStepPage"

    property SetupController setup: null

    stepLabel: "04"
    title: qsTr("Activate Proxy")
    done: setup !== null && setup.proxyDone
    chipText: qsTr("Required")
    doneChipText: qsTr("Active")
    description: qsTr("Routes traffic locally through the filtering engine so blocking can take effect.")
    primaryText: qsTr("Activate Proxy")
    primaryIcon: "bolt"
    busy: setup !== null && setup.proxyBusy
    asset: "welcome/enable-proxy"
    onPrimaryClicked: setup.run(SetupController.StartProxyStep)
}
