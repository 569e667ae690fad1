import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// Which Gecko-family browsers the pre-session warning covers: one switch per
// detected browser, and a way to clear dismissals of browsers that are gone.
// It reads once when it opens. A click outside, Esc, the close button or
// "Done" closes it.
SetupDialogFrame {
    id: panel
    objectName: "browserWarningsPanel"

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    readonly property int staleCount: controller.staleIds.length
    readonly property bool nothingFound: controller.rows.length === 0 && staleCount === 0

    maxWidth: 560
    height: parent ? Math.min(720, parent.height - 64) : 720

    BrowserWarningsPanelController {
        id: controller
        Component.onCompleted: loadBrowserWarnings()
    }
    FirefoxImportGuideDialog { id: guide }

    component IconTile: Rectangle {
        property string icon
        property real tileSize: 40
        implicitWidth: tileSize
        implicitHeight: tileSize
        radius: tileSize / 4
        color: Theme.colors.accentSoft
        border.width: 1
        border.color: Theme.colors.accentBorder
        Icon {
            anchors.centerIn: parent
            name: parent.icon
            size: parent.tileSize / 2
            color: Theme.colors.accent
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Header.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 24
            Layout.bottomMargin: 0
            spacing: 12
            IconTile { icon: "browserWarnings" }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: qsTr("Browser warnings")
                    font: panel.styles.title.font
                    color: panel.colors.textPrimary
                }
                Text {
                    Layout.fillWidth: true
                    text: qsTr("Firefox-family certificate prompts")
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: 12, weight: 500, letterSpacing: 0.4 })
                    color: panel.colors.textMuted
                }
            }
            BrowserWarningsPanelCloseButton {
                Layout.alignment: Qt.AlignTop
                onClicked: panel.close()
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.margins: 24
            Layout.topMargin: 16
            Layout.bottomMargin: 0
            text: qsTr("Pick which Firefox-family browsers we warn you about before each focus session. Dismissing one means we trust you've imported the certificate, so HTTPS sites will keep working there during sessions.")
            wrapMode: Text.Wrap
            lineHeight: 1.45
            font: panel.styles.body.font
            color: panel.colors.textSecondary
        }
        GuideActionButton {
            objectName: "viewImportTutorialButton"
            Layout.alignment: Qt.AlignLeft
            Layout.leftMargin: 24
            Layout.topMargin: 10
            text: qsTr("View import tutorial")
            trailingIcon: "arrowForward"
            animatedTrailingIcon: true
            enabled: !controller.busy
            onClicked: guide.open()
        }

        // Body.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 24
            Layout.topMargin: 18
            Layout.bottomMargin: 0

            ColumnLayout {
                objectName: "browserWarningsScanning"
                anchors.centerIn: parent
                visible: controller.loading
                spacing: 12
                ProgressSpinner { Layout.alignment: Qt.AlignHCenter; running: visible }
                Text {
                    text: qsTr("Scanning for Firefox-family browsers…")
                    font: panel.styles.body.font
                    color: panel.colors.textSecondary
                }
            }

            Banner {
                objectName: "browserWarningsError"
                anchors.left: parent.left
                anchors.right: parent.right
                visible: !controller.loading && controller.errorText.length > 0
                icon: "warningRounded"
                text: qsTr("Couldn't load browser warnings") + "\n" + controller.errorText
            }

            ColumnLayout {
                objectName: "browserWarningsNothingFound"
                anchors.centerIn: parent
                width: Math.min(360, parent.width)
                visible: !controller.loading && controller.errorText.length === 0 && panel.nothingFound
                spacing: 10
                IconTile { Layout.alignment: Qt.AlignHCenter; icon: "checkCircleRounded"; tileSize: 48 }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("No Firefox-family browsers detected")
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: 16, weight: 600 })
                    color: panel.colors.textPrimary
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("You're all set. If you install Firefox, LibreWolf, Tor Browser or another Gecko-based browser later, it'll show up here automatically.")
                    font: panel.styles.bodySmall.font
                    color: panel.colors.textSecondary
                }
            }

            ScrollView {
                anchors.fill: parent
                visible: !controller.loading && controller.errorText.length === 0 && !panel.nothingFound
                contentWidth: availableWidth
                clip: true

                ColumnLayout {
                    width: parent.width
                    spacing: 0

                    // Section header: the title, a rule and the count badge.
                    RowLayout {
                        Layout.fillWidth: true
                        visible: controller.rows.length > 0
                        spacing: 10
                        Text {
                            text: qsTr("Detected on your system").toUpperCase()
                            font: Qt.font({ family: Theme.fontFamily, pixelSize: 11, weight: 600, letterSpacing: 1.2 })
                            color: panel.colors.textMuted
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: panel.colors.border
                        }
                        Rectangle {
                            readonly property bool muted: controller.monitoredCount === 0
                            implicitWidth: badge.implicitWidth + 14
                            implicitHeight: badge.implicitHeight + 4
                            radius: height / 2
                            color: muted ? panel.colors.surfaceHover : panel.colors.accentSoft
                            border.width: 1
                            border.color: muted ? panel.colors.border : panel.colors.accentBorder
                            Text {
                                id: badge
                                objectName: "monitoredBadge"
                                anchors.centerIn: parent
                                text: controller.monitoredBadge
                                font: panel.styles.caption.font
                                color: parent.muted ? panel.colors.textMuted : panel.colors.accent
                            }
                        }
                    }
                    Item { visible: controller.rows.length > 0; implicitHeight: 8 }
                    Rectangle {
                        Layout.fillWidth: true
                        visible: controller.rows.length > 0
                        implicitHeight: rowList.implicitHeight
                        radius: 12
                        color: panel.colors.surface
                        border.width: 1
                        border.color: panel.colors.border
                        clip: true
                        Column {
                            id: rowList
                            width: parent.width
                            Repeater {
                                model: controller.rows
                                Column {
                                    required property var modelData
                                    required property int index
                                    width: rowList.width
                                    Rectangle {
                                        visible: index > 0
                                        width: parent.width
                                        height: 1
                                        color: panel.colors.border
                                    }
                                    GeckoBrowserRow {
                                        width: parent.width
                                        name: modelData.name
                                        version: modelData.version
                                        path: modelData.path
                                        letter: modelData.letter
                                        warn: modelData.warn
                                        pending: modelData.pending
                                        status: modelData.status
                                        onToggleRequested: (warn) => controller.toggleBrowserWarning(modelData.id, warn)
                                    }
                                }
                            }
                        }
                    }

                    // Dismissals of browsers no longer found.
                    Rectangle {
                        objectName: "staleDismissalsCard"
                        Layout.fillWidth: true
                        Layout.topMargin: controller.rows.length > 0 ? 20 : 0
                        visible: panel.staleCount > 0
                        implicitHeight: staleRow.implicitHeight + 28
                        radius: 12
                        color: panel.colors.surface
                        border.width: 1
                        border.color: panel.colors.border
                        RowLayout {
                            id: staleRow
                            x: 14
                            width: parent.width - 28
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 12
                            IconTile { icon: "history"; tileSize: 32 }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    text: controller.staleTitle
                                    font: Qt.font({ family: Theme.fontFamily, pixelSize: 14, weight: 600 })
                                    color: panel.colors.textPrimary
                                }
                                Text {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    text: qsTr("Safe to clear. Won't affect anything unless you reinstall a matching browser.")
                                    font: panel.styles.bodySmall.font
                                    color: panel.colors.textSecondary
                                }
                            }
                            Item {
                                implicitWidth: Math.max(clearButton.implicitWidth, 14)
                                implicitHeight: clearButton.implicitHeight
                                ProgressSpinner {
                                    anchors.centerIn: parent
                                    visible: controller.busy
                                    width: 14
                                    height: 14
                                    strokeWidth: 2
                                }
                                TextButton {
                                    id: clearButton
                                    objectName: "clearStaleButton"
                                    anchors.centerIn: parent
                                    visible: !controller.busy
                                    enabled: !controller.busy
                                    text: qsTr("Clear")
                                    onActivated: controller.clearStaleDismissals(controller.staleIds)
                                }
                            }
                        }
                    }
                }
            }
        }

        // Footer.
        PrimaryButton {
            objectName: "browserWarningsDoneButton"
            Layout.alignment: Qt.AlignRight
            Layout.margins: 24
            enabled: !controller.busy
            focus: true
            text: qsTr("Done")
            onActivated: panel.close()
        }
    }
}
