import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look

// "Saving session…": the short notice before the rating of a session that has
// just ended. Whoever opens it closes it (after 1.5 s); a click outside does
// not, Esc does. It destroys itself once closed.
DialogFrame {
    id: dialog
    objectName: "savingSessionDialog"

    readonly property var colors: Theme.colors

    closePolicy: Popup.CloseOnEscape
    width: panel.width
    height: panel.height

    onClosed: destroy()

    background: Item {}

    contentItem: Item {
        DecoratedBox {
            id: panel
            anchors.centerIn: parent
            width: column.implicitWidth + 64
            height: column.implicitHeight + 56
            radius: 12
            color: dialog.colors.surfaceRaised
            borderColor: dialog.colors.border
            shadows: Decorations.softShadow(dialog.colors)

            Column {
                id: column
                anchors.centerIn: parent
                spacing: 16
                ProgressSpinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 32
                    height: 32
                    strokeWidth: 2.5
                    accent: dialog.colors.accent
                    track: "transparent"
                }
                Text {
                    text: qsTr("Saving session…")
                    font: Theme.textStyles.body.font
                    color: dialog.colors.textPrimary
                }
            }
        }
    }
}
