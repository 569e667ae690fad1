import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// Before a session: Gecko-family browsers keep their own certificate store,
// so the user saves the certificate and imports it, says it is done (the
// browsers are muted), or goes on without it after confirming. Only those
// actions and Esc close it; while busy every action waits.
SetupDialogFrame {
    id: dialog
    objectName: "firefoxWarningDialog"

    property alias controller: controller

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles

    maxWidth: 520
    closePolicy: Popup.CloseOnEscape
    covered: guide.visible || confirm.visible
    height: parent ? Math.min(content.implicitHeight, parent.height - 64) : content.implicitHeight

    onClosed: controller.dialogClosed()

    function saveCertificate() {
        if (!controller.busy)
            saver.save()
    }
    function openImportGuide() {
        if (!controller.busy)
            guide.open()
    }
    function skipWithoutCertificate() {
        if (!controller.busy)
            confirm.open()
    }

    FirefoxWarningController {
        id: controller
        saving: saver.busy
        onCloseRequested: dialog.close()
    }
    CertificateSaver {
        id: saver
        logName: "FirefoxWarningDialog"
    }
    ProfileImportController { id: profiles }
    FirefoxImportGuideDialog { id: guide }
    ContinueWithoutCertificateDialog {
        id: confirm
        affectedText: controller.affectedText
        onAnswered: (proceed) => { if (proceed) controller.skipWithoutCertificate() }
    }

    // A filled round badge with the step's number, beside its title, help and action.
    component NumberedStep: RowLayout {
        id: step
        property int number
        property string title
        property string help
        property alias chips: chipSlot.sourceComponent
        default property alias action: actionSlot.data
        spacing: 14
        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 26
            implicitHeight: 26
            radius: 13
            color: Theme.colors.accent
            Text {
                anchors.centerIn: parent
                text: step.number
                font: Qt.font({ family: Theme.fontFamily, pixelSize: 13, weight: 700 })
                color: Theme.colors.background
            }
        }
        // A plain column: a layout here kept the help text at the height of
        // a first, narrower pass and pushed the action into the next step.
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 6
            Text {
                width: parent.width
                text: step.title
                wrapMode: Text.Wrap
                font: Qt.font({ family: Theme.fontFamily, pixelSize: 15, weight: 600 })
                color: Theme.colors.textPrimary
            }
            Loader {
                id: chipSlot
                width: parent.width
                active: sourceComponent !== null
                visible: active
            }
            Text {
                width: parent.width
                text: step.help
                wrapMode: Text.Wrap
                font: Theme.textStyles.bodySmall.font
                color: Theme.colors.textSecondary
            }
            Column {
                id: actionSlot
                topPadding: 2
            }
        }
    }

    contentItem: ColumnLayout {
        id: content
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 24
            Layout.bottomMargin: 0
            spacing: 14
            Rectangle {
                implicitWidth: 44
                implicitHeight: 44
                radius: 12
                color: dialog.colors.warningSoft
                border.width: 1
                border.color: dialog.colors.warningBorder
                Icon {
                    anchors.centerIn: parent
                    name: "warningRounded"
                    size: 22
                    color: dialog.colors.warning
                }
            }
            Text {
                objectName: "firefoxWarningTitle"
                Layout.fillWidth: true
                text: controller.title
                wrapMode: Text.Wrap
                font: dialog.styles.title.font
                color: dialog.colors.textPrimary
            }
        }
        Text {
            objectName: "firefoxWarningExplanation"
            Layout.fillWidth: true
            Layout.margins: 24
            Layout.topMargin: 14
            Layout.bottomMargin: 0
            text: controller.explanation
            wrapMode: Text.Wrap
            lineHeight: 1.45
            font: dialog.styles.body.font
            color: dialog.colors.textSecondary
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.margins: 24
            Layout.topMargin: 18
            Layout.bottomMargin: 0
            implicitHeight: steps.implicitHeight + 36
            radius: 12
            color: dialog.colors.surface
            border.width: 1
            border.color: dialog.colors.border
            ColumnLayout {
                id: steps
                x: 18
                y: 18
                width: parent.width - 36
                spacing: 14
                NumberedStep {
                    Layout.fillWidth: true
                    number: 1
                    title: qsTr("Save the certificate")
                    help: qsTr("Pick a location on your computer to save the .pem file.")
                    GuideActionButton {
                        objectName: "saveCertificateButton"
                        text: qsTr("Save certificate")
                        busyText: qsTr("Fetching…")
                        busy: saver.busy
                        enabled: !controller.busy
                        onClicked: dialog.saveCertificate()
                    }
                }
                Rectangle {
                    objectName: "firefoxWarningStepDivider"
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: dialog.colors.border
                }
                NumberedStep {
                    Layout.fillWidth: true
                    number: 2
                    title: controller.importTitle
                    help: controller.importHelp
                    chips: controller.severalNames ? chipRow : null
                    Row {
                        spacing: 8
                        GuideActionButton {
                            objectName: "importGuideButton"
                            text: qsTr("Step-by-step guide")
                            enabled: !controller.busy
                            onClicked: dialog.openImportGuide()
                        }
                        Text {
                            text: "·"
                            font: Theme.textStyles.bodySmall.font
                            color: dialog.colors.textMuted
                        }
                        // Straight into the profiles' own certificate databases.
                        GuideActionButton {
                            objectName: "importForMeButton"
                            text: qsTr("Import it for me")
                            busyText: qsTr("Importing…")
                            busy: profiles.busy
                            enabled: !controller.busy
                            onClicked: profiles.importInto(controller.ids)
                        }
                    }
                    Text {
                        objectName: "importForMeStatus"
                        // The step's text column (the action slot's parent).
                        width: parent && parent.parent ? parent.parent.width : 400
                        visible: text.length > 0
                        text: profiles.errorText.length > 0 ? profiles.errorText : profiles.statusText
                        wrapMode: Text.Wrap
                        font: Theme.textStyles.bodySmall.font
                        color: profiles.errorText.length > 0 ? dialog.colors.error : dialog.colors.textSecondary
                    }
                }
            }
        }
        Banner {
            objectName: "firefoxWarningError"
            Layout.fillWidth: true
            Layout.margins: 24
            Layout.topMargin: 14
            Layout.bottomMargin: 0
            visible: saver.errorText.length > 0
            icon: "warningRounded"
            text: saver.errorText
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 24
            Layout.topMargin: 20
            spacing: 10
            TextButton {
                objectName: "alreadyDoneButton"
                text: qsTr("I've already done this")
                enabled: !controller.busy
                color: enabled ? dialog.colors.textSecondary : dialog.colors.textMuted
                hoverColor: dialog.colors.textPrimary
                onActivated: controller.muteShownBrowsers()
            }
            Text {
                text: "·"
                font: dialog.styles.body.font
                color: dialog.colors.textMuted
            }
            TextButton {
                objectName: "skipForNowButton"
                text: qsTr("Skip for now")
                enabled: !controller.busy
                color: enabled ? dialog.colors.textSecondary : dialog.colors.textMuted
                hoverColor: dialog.colors.textPrimary
                onActivated: dialog.skipWithoutCertificate()
            }
        }
    }

    Component {
        id: chipRow
        Flow {
            spacing: 6
            Repeater {
                model: controller.names
                Rectangle {
                    required property string modelData
                    implicitWidth: chipText.implicitWidth + 16
                    implicitHeight: chipText.implicitHeight + 6
                    radius: height / 2
                    color: dialog.colors.accentSoft
                    border.width: 1
                    border.color: dialog.colors.accentBorder
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        text: parent.modelData
                        font: dialog.styles.caption.font
                        color: dialog.colors.accent
                    }
                }
            }
        }
    }
}
