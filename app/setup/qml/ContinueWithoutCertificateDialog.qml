import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// Asks whether to start the session with Gecko-family browsers left broken.
// `answered` comes once, when it closes: true only after "Continue anyway";
// "Go back" and Esc answer false. A click beside it does nothing.
SetupDialogFrame {
    id: dialog
    objectName: "continueWithoutCertificateDialog"

    // "Affected: " and the browsers' names.
    property string affectedText
    property bool proceed: false
    signal answered(bool proceed)

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles

    maxWidth: 460
    closePolicy: Popup.CloseOnEscape
    height: parent ? Math.min(content.implicitHeight + 56, parent.height - 64) : content.implicitHeight + 56

    onAboutToShow: proceed = false
    onClosed: answered(proceed)

    function answer(goOn) {
        proceed = goOn
        close()
    }

    contentItem: ColumnLayout {
        id: content
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 28
            implicitWidth: 52
            implicitHeight: 52
            radius: 14
            color: dialog.colors.errorSoft
            border.width: 1
            border.color: dialog.colors.errorBorder
            Icon {
                anchors.centerIn: parent
                name: "warningRounded"
                size: 26
                color: dialog.colors.error
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 18
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Firefox-based browsers will be broken during this session")
            font: dialog.styles.title.font
            color: dialog.colors.textPrimary
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            lineHeight: 1.45
            text: qsTr("Without the certificate imported, every HTTPS page in these browsers will fail to load. They’ll show a security warning and stay blank for the entire focus session.")
            font: dialog.styles.body.font
            color: dialog.colors.textSecondary
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            Layout.maximumWidth: dialog.width - 56
            implicitWidth: affected.implicitWidth + 28
            implicitHeight: affected.implicitHeight + 12
            radius: height / 2
            color: dialog.colors.errorSoft
            border.width: 1
            border.color: dialog.colors.errorBorder
            Text {
                id: affected
                objectName: "affectedBrowsers"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.Layout.maximumWidth - 28)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: dialog.affectedText
                font: dialog.styles.bodySmall.font
                color: dialog.colors.error
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 28
            spacing: 12
            T.AbstractButton {
                id: continueButton
                objectName: "continueAnywayButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: continueLabel.implicitHeight + 24
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                onClicked: dialog.answer(true)
                Keys.onReturnPressed: dialog.answer(true)
                background: Rectangle {
                    radius: 12
                    color: dialog.colors.error
                    opacity: continueButton.hovered ? 0.9 : 1
                }
                contentItem: Text {
                    id: continueLabel
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: qsTr("Continue anyway")
                    font: dialog.styles.button.font
                    color: dialog.colors.background
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                FocusRing { controlRadius: 12; shown: continueButton.visualFocus }
            }
            SecondaryButton {
                objectName: "goBackButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: qsTr("Go back")
                focus: true
                onActivated: dialog.answer(false)
            }
        }
    }
}
