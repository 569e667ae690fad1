import QtQuick
import Tarnwick.Look
import QtQuick.Templates as T

// The hover hint of the shared look: a small raised box above its parent.
T.ToolTip {
    id: control

    property bool dark: LookTheme.dark
    property color surfaceRaised: LookTheme.colors.surfaceRaised
    property color border: LookTheme.colors.border
    property color textPrimary: LookTheme.colors.textPrimary
    property font textFont: LookTheme.fonts.captionMuted !== undefined
        ? LookTheme.fonts.captionMuted
        : Qt.font({ family: "Outfit", pixelSize: 12, weight: 500, letterSpacing: 0.2 })

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 6
    delay: 500
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: control.text
        font: control.textFont
        color: control.textPrimary
    }

    background: DecoratedBox {
        color: control.surfaceRaised
        borderColor: control.border
        radius: 6
        shadows: control.dark
            ? [{ color: Qt.rgba(0, 0, 0, 0x1A / 255), offsetX: 0, offsetY: 2, blurRadius: 8, spread: 0 }]
            : [{ color: Qt.rgba(0x1A / 255, 0x27 / 255, 0x25 / 255, 0.08),
                 offsetX: 0, offsetY: 2, blurRadius: 10, spread: 0 }]
    }
}
