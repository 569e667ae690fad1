import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// The certificate authority's step: the daemon's root certificate, installed
// and trusted by the host. A failure makes the button usable again, with the
// host's reason when it gave one.
SetupStepCard {
    id: card
    objectName: "certificateAuthorityStepPage"

    property SetupController setup: null

    stepLabel: "03"
    title: qsTr("Install our Certificate Authority")
    done: setup !== null && setup.caDone
    chipText: qsTr("Required")
    doneChipText: qsTr("Trusted")
    description: qsTr("Adds a local certificate so the app can read your traffic for filtering. The certificate is unique and stays on your computer. You'll be asked for your admin password twice. Once for installing the certificate and once for trusting it.")
    extra: Component { LocalCertificateInfoCard {} }
    primaryText: qsTr("Install Certificate Authority")
    primaryIcon: "lock"
    busy: setup !== null && setup.caBusy
    statusText: setup !== null ? setup.caMessage : ""
    statusIsError: true
    asset: "welcome/install-ca"
    onPrimaryClicked: setup.run(SetupController.InstallCertificateAuthority)
}
