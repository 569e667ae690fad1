import QtQuick
import Tarnwick.Foundation

// A paragraph of the import guide that wraps word by word and can carry one
// control in its flow. `parts` lists plain strings, { strong: "..." } for
// the words set in weight 600 and the primary text colour, and
// { inline: true } for the place of `inlineItem`, which sits on the middle
// of its line.
Flow {
    id: paragraph

    property var parts: []
    property Component inlineItem
    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    readonly property real lineHeight: Math.round(styles.body.font.pixelSize * 1.6)

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    // Words as rich-text pieces; a piece ends at a space, so that a strong
    // word and the punctuation after it wrap together.
    readonly property var tokens: {
        const out = []
        let word = ""
        const strongStyle = "<span style=\"font-weight:600; color:" + colors.textPrimary + "\">"
        const flush = () => { if (word !== "") out.push({ text: word }); word = "" }
        for (const part of parts) {
            if (part.inline) {
                flush()
                out.push({ inline: true })
                continue
            }
            const strong = typeof part !== "string"
            const pieces = (strong ? part.strong : part).split(/( )/)
            for (const piece of pieces) {
                if (piece === "")
                    continue
                if (piece === " ") {
                    word += "&nbsp;"
                    flush()
                    continue
                }
                word += strong ? strongStyle + escaped(piece) + "</span>" : escaped(piece)
            }
        }
        flush()
        return out
    }

    Repeater {
        model: paragraph.tokens

        Item {
            id: piece
            required property var modelData
            width: loader.width
            height: Math.max(paragraph.lineHeight, loader.height)

            Loader {
                id: loader
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: piece.modelData.inline ? paragraph.inlineItem : word
            }
            Component {
                id: word
                Text {
                    height: paragraph.lineHeight
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.RichText
                    text: piece.modelData.text
                    font: paragraph.styles.body.font
                    color: paragraph.colors.textSecondary
                }
            }
        }
    }
}
