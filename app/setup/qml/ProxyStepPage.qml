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

    title: qsTr("Test the Filtering Switch")
    done: setup !== null && setup.proxyDone
    chipText: qsTr("Required")
    doneChipText: qsTr("Works")
    description: qsTr("Switches your traffic over to the local filtering engine once, to check that blocking can take effect, and switches it back. From then on it is switched over only while a focus session runs.")
    primaryText: qsTr("Test the Switch")
    primaryIcon: "bolt"
    busy: setup !== null && setup.proxyBusy
    statusText: setup !== null ? setup.captureText : ""
    statusIsError: setup !== null && setup.capturesNothing
    asset: "welcome/enable-proxy"
    onPrimaryClicked: setup.run(SetupController.StartProxyStep)
}
