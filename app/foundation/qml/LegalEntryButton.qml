import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// "Legal & Licenses": a small text button that opens the legal dialog.
TextButton {
    id: button

    boxed: true
    iconName: "legal"
    text: qsTr("Legal & Licenses")
    font: Qt.font({ family: Theme.textStyles.captionMuted.family,
                    pixelSize: Theme.textStyles.captionMuted.pixelSize,
                    letterSpacing: Theme.textStyles.captionMuted.letterSpacing,
                    weight: 600 })
    color: Theme.colors.textMuted
    hoverColor: Theme.colors.textPrimary
    onActivated: Legal.showLegalDialog(button)
}
