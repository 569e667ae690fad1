import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// The set-up wizard's full-screen route. Until the live status is read it is
// only its background; then two soft accent circles and the pager of the
// steps still to do. The pager holds on a step that is not done; its close
// button, Esc and "Begin" finish the wizard, asking first when steps are left.
FocusScope {
    id: page
    objectName: "setupWizard"

    property string routeName
    property var routeArguments: ({})
    property string title
    property alias controller: wizard

    SetupWizardController {
        id: wizard
        objectName: "setupWizardController"
        onMoveToPageRequested: index => pagerHandle.moveTo(index)
        onExitConfirmationRequested: exitDialog.open()
    }
    StepPagerHandle { id: pagerHandle }

    Component.onCompleted: wizard.start()

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Item {
        anchors.fill: parent
        visible: wizard.ready
        clip: true

        Rectangle {
            x: -140
            y: 40
            width: 460
            height: 460
            radius: width / 2
            color: Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g, Theme.colors.accent.b, 0.07)
        }
        Rectangle {
            x: parent.width - width + 160
            y: parent.height - height - 20
            width: 520
            height: 520
            radius: width / 2
            color: Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g, Theme.colors.accent.b, 0.05)
        }
    }

    Loader {
        id: pagerLoader
        anchors.fill: parent
        active: wizard.ready
        focus: true
        sourceComponent: StepPager {
            objectName: "setupWizardPager"
            focus: true
            fadeColor: Theme.colors.background
            pages: wizard.stepPages.map(name => page.pageComponents[name])
            canAdvance: index => wizard.stepsDone[index] === true
            handle: pagerHandle
            onCloseRequested: wizard.finish()
        }
    }

    readonly property var pageComponents: ({
        "WelcomeStepPage": welcomePage,
        "NetworkExtensionStepPage": networkExtensionPage,
        "BackgroundServiceStepPage": backgroundServicePage,
        "CertificateAuthorityStepPage": certificateAuthorityPage,
        "ProxyStepPage": proxyPage,
        "AllSetStepPage": allSetPage
    })
    Component { id: welcomePage; WelcomeStepPage { onStartClicked: pagerHandle.moveTo(1) } }
    // The steps shown are numbered in order, whichever are left out.
    Component {
        id: networkExtensionPage
        NetworkExtensionStepPage { setup: wizard.setup; stepLabel: wizard.stepLabels["NetworkExtensionStepPage"] || "" }
    }
    Component {
        id: backgroundServicePage
        BackgroundServiceStepPage { setup: wizard.setup; stepLabel: wizard.stepLabels["BackgroundServiceStepPage"] || "" }
    }
    Component {
        id: certificateAuthorityPage
        CertificateAuthorityStepPage {
            setup: wizard.setup
            stepLabel: wizard.stepLabels["CertificateAuthorityStepPage"] || ""
        }
    }
    Component {
        id: proxyPage
        ProxyStepPage { setup: wizard.setup; stepLabel: wizard.stepLabels["ProxyStepPage"] || "" }
    }
    Component { id: allSetPage; AllSetStepPage { onBeginClicked: wizard.finish() } }

    ExitSetupDialog {
        id: exitDialog
        onAnswered: exitAnyway => wizard.exitDialogAnswered(exitAnyway)
    }
}
