import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// The step-by-step guide for importing our root certificate into a
// Firefox-family browser: open the certificate manager, import the saved
// file (page 2 can save it), confirm the trust. Declared by the dialog that
// opens it and shown over it; Esc, "Close" or a click beside it closes it
// and leaves that dialog as it was.
SetupDialogFrame {
    id: guide
    objectName: "firefoxImportGuideDialog"

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles

    maxWidth: 1040
    height: parent ? Math.min(640, parent.height - 64) : 640

    contentItem: StepPager {
        objectName: "importGuidePager"
        edgeFade: true
        pages: [openManagerPage, importFilePage, confirmTrustPage]
        onCloseRequested: guide.close()
    }

    Component {
        id: openManagerPage
        StepPage {
            stepNumber: 1
            title: qsTr("Open the certificate manager")
            body: Component {
                Column {
                    spacing: 10
                    GuideText {
                        width: parent.width
                        parts: [qsTr("Open your browser’s settings, or paste "), { inline: true },
                                qsTr(" into the address bar to jump straight there.")]
                        inlineItem: Component { CopyChip {} }
                    }
                    GuideText {
                        width: parent.width
                        parts: [qsTr("Search for "), { strong: "cert" }, qsTr(" and click "),
                                { strong: qsTr("View Certificates") }, qsTr(" or "),
                                { strong: qsTr("Manage Certificates") }, "."]
                    }
                    GuideText {
                        width: parent.width
                        parts: [qsTr("The exact label depends on which Firefox-based browser you’re using.")]
                    }
                }
            }
            media: Component {
                ScreenshotThumbnail {
                    asset: "faq/firefox/firefox-manage-certificates.png"
                    caption: qsTr("Step 1: open the certificate manager")
                }
            }
        }
    }

    Component {
        id: importFilePage
        StepPage {
            stepNumber: 2
            title: qsTr("Import the file")
            body: Component {
                Column {
                    objectName: "importGuideSavePage"
                    readonly property alias saver: saver
                    spacing: 10

                    CertificateSaver {
                        id: saver
                        objectName: "importGuideCertificateSaver"
                        logName: "FirefoxImportGuideDialog"
                    }
                    GuideText {
                        width: parent.width
                        parts: [qsTr("Open the "), { strong: qsTr("Authorities") }, qsTr(" tab, click "),
                                { strong: qsTr("Import") },
                                qsTr(", then pick the certificate file you saved earlier.")]
                    }
                    GuideText {
                        width: parent.width
                        parts: [qsTr("Don’t have one yet? "), { inline: true }]
                        inlineItem: Component {
                            GuideActionButton {
                                objectName: "importGuideSaveButton"
                                text: qsTr("Save certificate")
                                busy: saver.busy
                                onClicked: if (!saver.busy) saver.save()
                            }
                        }
                    }
                    Text {
                        objectName: "importGuideSaveError"
                        width: parent.width
                        visible: saver.errorText !== ""
                        text: saver.errorText
                        wrapMode: Text.Wrap
                        lineHeight: 1.45
                        font: guide.styles.body.font
                        color: guide.colors.error
                    }
                }
            }
            media: Component {
                ScreenshotThumbnail {
                    asset: "faq/firefox/firefox-certificate-manager-import.png"
                    caption: qsTr("Step 2: open Authorities and click Import")
                }
            }
        }
    }

    Component {
        id: confirmTrustPage
        StepPage {
            stepNumber: 3
            title: qsTr("Confirm trust")
            body: Component {
                Column {
                    spacing: 10
                    GuideText {
                        width: parent.width
                        parts: [qsTr("A trust dialog pops up.")]
                    }
                    GuideText {
                        width: parent.width
                        parts: [qsTr("Check only "), { strong: qsTr("Trust this CA to identify websites") },
                                qsTr(", leave the email one unchecked, then click "), { strong: qsTr("OK") }, "."]
                    }
                }
            }
            media: Component {
                ScreenshotThumbnail {
                    asset: "faq/firefox/firefox-trust-ca-checkboxes-macos.png"
                    caption: qsTr("Step 3: check only the websites checkbox, then OK")
                }
            }
        }
    }
}
