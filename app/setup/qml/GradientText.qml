import QtQuick
import Tarnwick.Foundation

// A line of text filled with the accent gradient, left to right: each letter
// takes the gradient's colour at its place in the line.
Text {
    id: label

    property string plainText
    readonly property var stops: Theme.colors.accentGradient.colors

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1)
    }
    function hex(c) {
        const part = v => ("0" + Math.round(v * 255).toString(16)).slice(-2)
        return "#" + part(c.r) + part(c.g) + part(c.b)
    }
    function escaped(ch) {
        return ch === "&" ? "&amp;" : ch === "<" ? "&lt;" : ch === ">" ? "&gt;" : ch
    }

    textFormat: Text.StyledText
    font: Theme.textStyles.display.font
    text: {
        const first = stops[0]
        const last = stops[stops.length - 1]
        const n = Math.max(1, plainText.length - 1)
        let out = ""
        for (let i = 0; i < plainText.length; ++i)
            out += "<font color=\"" + hex(mix(first, last, i / n)) + "\">" + escaped(plainText[i]) + "</font>"
        return out
    }
}
