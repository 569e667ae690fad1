import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// The proxy's step: started once by the wizard; the pager holds here until
// the host reports it started. Its status line says which programs a session
// filters, read anew whenever the step comes into view.
SetupStepCard {
    id: card
    objectName: "proxyStepPage"

    property SetupController setup: null
    readonly property bool pageActive: VideoPauseScope.active

    onPageActiveChanged: if (pageActive && setup !== null) setup.refreshCapture()

    stepLabel: "04"
    title: qsTr("Activate Proxy")
    done: setup !== null && setup.proxyDone
    chipText: qsTr("Required")
    doneChipText: qsTr("Active")
    description: qsTr("Routes traffic locally through the filtering engine so blocking can take effect.")
    primaryText: qsTr("Activate Proxy")
    primaryIcon: "bolt"
    busy: setup !== null && setup.proxyBusy
    statusText: setup !== null ? setup.captureText : ""
    statusIsError: setup !== null && setup.capturesNothing
    asset: "welcome/enable-proxy"
    onPrimaryClicked: setup.run(SetupController.StartProxyStep)
}
