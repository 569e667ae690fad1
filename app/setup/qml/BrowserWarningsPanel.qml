import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look

// The browser-warnings panel until Gecko-family browser detection exists: it
// says so and closes. A click outside, Esc or "Done" closes it.
DialogFrame {
    id: panel
    objectName: "browserWarningsPanel"

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles

    maxWidth: 560
    height: Math.min(content.implicitHeight + 48, parent ? parent.height - 48 : 720)

    contentItem: ColumnLayout {
        id: content
        spacing: 0

        Item { implicitHeight: 24 }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: qsTr("Browser warnings")
            font: panel.styles.title.font
            color: panel.styles.title.color
        }
        Item { implicitHeight: 4 }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: qsTr("Firefox-family certificate prompts")
            font: panel.styles.captionMuted.font
            color: panel.styles.captionMuted.color
        }
        Item { implicitHeight: 16 }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: qsTr("Firefox-family browsers cannot be detected on this system yet.")
            wrapMode: Text.Wrap
            font: panel.styles.body.font
            color: panel.colors.textSecondary
        }
        Item { implicitHeight: 24 }
        PrimaryButton {
            objectName: "browserWarningsDoneButton"
            Layout.alignment: Qt.AlignRight
            Layout.rightMargin: 24
            focus: true
            text: qsTr("Done")
            onActivated: panel.close()
        }
        Item { implicitHeight: 24 }
    }
}
