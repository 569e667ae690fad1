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

    Component.onCompleted: if (setup !== null) setup.refreshCertificatePrompts()

    title: qsTr("Install our Certificate Authority")
    done: setup !== null && setup.caDone
    chipText: qsTr("Required")
    doneChipText: qsTr("Trusted")
    // What the password prompts will be comes from the host: none as root.
    description: [qsTr("Adds a local certificate so the app can read your traffic for filtering. The certificate is unique and stays on your computer."),
                  setup !== null ? setup.certificatePromptText : ""].filter(t => t.length > 0).join(" ")
    extra: Component { LocalCertificateInfoCard {} }
    primaryText: qsTr("Install Certificate Authority")
    primaryIcon: "lock"
    busy: setup !== null && setup.caBusy
    statusText: setup !== null ? setup.caMessage : ""
    statusIsError: true
    asset: "welcome/install-ca"
    onPrimaryClicked: setup.run(SetupController.InstallCertificateAuthority)
}
