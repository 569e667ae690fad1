import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// The proxy connection's step: the enable card, and beside it the card for a
// connection that was approved but is switched off. The page slides (200 ms)
// to the card of the controller's variant; only that card's video plays.
Item {
    id: page
    objectName: "networkExtensionStepPage"

    property SetupController setup: null
    // Both cards are this one step.
    property string stepLabel
    readonly property bool reEnable: setup !== null && setup.reEnable
    readonly property bool pageActive: VideoPauseScope.active

    clip: true

    Row {
        id: cards
        height: parent.height
        x: page.reEnable ? -page.width : 0
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        VideoPauseScope {
            width: page.width
            height: page.height
            active: page.pageActive && !page.reEnable
            SetupStepCard {
                objectName: "enableNetworkExtensionCard"
                anchors.fill: parent
                stepLabel: page.stepLabel
                title: qsTr("Enable the Proxy Connection")
                done: page.setup !== null && page.setup.neDone
                chipText: qsTr("Required")
                doneChipText: qsTr("Enabled")
                description: qsTr("To block distractions, Tarnwick reads your web traffic. Anything we analyze is filtered and anonymized first.")
                primaryText: qsTr("Enable Proxy Connection")
                primaryIcon: "bolt"
                busy: page.setup !== null && page.setup.neBusy
                secondaryText: qsTr("Open Settings")
                statusText: page.setup !== null ? page.setup.networkExtensionStatusText : ""
                statusIsError: page.setup !== null && page.setup.neFailed
                asset: "welcome/enable-network-extension"
                onPrimaryClicked: page.setup.run(SetupController.InstallNetworkExtension)
                onSecondaryClicked: page.setup.run(SetupController.OpenNetworkExtensionSettings)
            }
        }
        VideoPauseScope {
            width: page.width
            height: page.height
            active: page.pageActive && page.reEnable
            SetupStepCard {
                objectName: "reEnableNetworkExtensionCard"
                anchors.fill: parent
                stepLabel: page.stepLabel
                title: qsTr("Turn the Proxy Connection Back On")
                done: page.setup !== null && page.setup.neDone
                chipText: qsTr("Disabled")
                doneChipText: qsTr("Enabled")
                description: qsTr("Tarnwick's proxy connection is already approved but currently turned off. Open Settings and turn the proxy connection on to continue.")
                primaryText: qsTr("Open Settings")
                primaryIcon: "openInNew"
                busy: page.setup !== null && page.setup.neBusy
                secondaryText: qsTr("Open Settings")
                statusText: page.setup !== null ? page.setup.networkExtensionStatusText : ""
                statusIsError: page.setup !== null && page.setup.neFailed
                asset: "welcome/re-enable-network-extension"
                onPrimaryClicked: page.setup.run(SetupController.InstallNetworkExtension)
                onSecondaryClicked: page.setup.run(SetupController.OpenNetworkExtensionSettings)
            }
        }
    }
}
