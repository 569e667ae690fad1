import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// The rating of a focus session: five answers, optional feedback and "Send",
// then the thank-you view whose "Close" ends the dialog with the rating
// (`finished`). A click outside does not close it; Esc does, without a rating.
// The dialog destroys itself once closed.
DialogFrame {
    id: dialog
    objectName: "sessionEndedDialog"

    // Shown under the heading.
    property string title
    property string sessionId

    signal finished(int rating)

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    readonly property color dimmed: colors.textSecondary
    readonly property real available: width - 64
    readonly property bool compactTiles: available < 400
    property alias controller: controller

    closePolicy: Popup.CloseOnEscape
    fades: false
    width: parent ? Math.min(500, parent.width - 48) : 500
    height: parent ? Math.min(views.implicitHeight + 64, parent.height - 48) : views.implicitHeight + 64
    transformOrigin: Popup.Center

    onClosed: destroy()
    onOpened: firstTile.forceActiveFocus()

    // Scales in from nothing with a slight overshoot while it fades in.
    enter: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "scale"; from: 0; to: 1; duration: 300
                easing.type: Easing.BezierSpline; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]
            }
            NumberAnimation {
                property: "opacity"; from: 0; to: 1; duration: 300
                easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeIn
            }
        }
    }
    exit: fadeOut

    background: DecoratedBox {
        radius: 28
        color: Theme.isDarkMode ? "#2F3136" : "white"
        borderColor: dialog.colors.border
        shadows: Decorations.dialogShadow(Theme.isDarkMode)
    }

    SessionRatingController {
        id: controller
        sessionId: dialog.sessionId
        onShowResultChanged: if (showResult) closeButton.forceActiveFocus()
    }

    component Heading: Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font: Qt.font({ family: Theme.fontFamily, pixelSize: 22, weight: 700 })
        color: Theme.colors.textPrimary
    }

    component FullWidthButton: PrimaryButton {
        Layout.fillWidth: true
        radius: 12
        topPadding: 14
        bottomPadding: 14
        font: Qt.font({ family: Theme.fontFamily, pixelSize: 16, weight: 600 })
        opacity: enabled || busy ? 1 : 0.5
    }

    contentItem: Flickable {
        clip: true
        contentWidth: width
        contentHeight: views.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Item {
            id: views
            x: 32
            y: 32
            width: dialog.available
            implicitHeight: controller.showResult ? thanks.implicitHeight : rating.implicitHeight

            // The rating view.
            ColumnLayout {
                id: rating
                objectName: "ratingView"
                width: parent.width
                spacing: 0
                visible: opacity > 0
                opacity: controller.showResult ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: Motion.normal } }

                Heading { text: qsTr("Session Ended") }
                Item { implicitHeight: 8 }
                Text {
                    objectName: "ratingTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: dialog.title
                    lineHeight: 1.5
                    font: dialog.styles.body.font
                    color: dialog.dimmed
                }
                Item { implicitHeight: 20 }
                // A rule that fades out towards both ends.
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "transparent" }
                        GradientStop {
                            position: 0.5
                            color: Qt.rgba(dialog.colors.textPrimary.r, dialog.colors.textPrimary.g,
                                           dialog.colors.textPrimary.b, 0.10)
                        }
                        GradientStop { position: 1; color: "transparent" }
                    }
                }
                Item { implicitHeight: 20 }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("How was your session?")
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: 16, weight: 600 })
                    color: dialog.colors.textPrimary
                }
                Item { implicitHeight: 4 }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Your feedback helps us improve")
                    font: dialog.styles.bodySmall.font
                    color: dialog.dimmed
                }
                Item { implicitHeight: 20 }

                // The five answers, wrapping when the dialog is narrow; every
                // line is centred, and lines are 12 apart.
                Item {
                    id: tiles
                    objectName: "ratingTiles"
                    readonly property real gap: dialog.compactTiles ? 8 : 12
                    readonly property real tileWidth: dialog.compactTiles ? 60 : 72
                    readonly property real tileHeight: firstTile.target ? firstTile.target.implicitHeight : tileWidth
                    readonly property int count: controller.options.length
                    readonly property int perLine: Math.max(1, Math.min(count, Math.floor((width + gap) / (tileWidth + gap))))
                    readonly property int lines: Math.ceil(count / perLine)

                    function lineStart(line) {
                        const n = Math.min(perLine, count - line * perLine)
                        return (width - (n * tileWidth + (n - 1) * gap)) / 2
                    }

                    Layout.fillWidth: true
                    implicitHeight: lines * tileHeight + (lines - 1) * 12

                    Repeater {
                        model: controller.options
                        delegate: RatingOptionTile {
                            id: tile
                            required property var modelData
                            required property int index
                            readonly property int line: Math.floor(index / tiles.perLine)
                            objectName: "ratingTile" + modelData.value
                            x: tiles.lineStart(line) + (index - line * tiles.perLine) * (tiles.tileWidth + tiles.gap)
                            y: line * (tiles.tileHeight + 12)
                            optionColor: modelData.color
                            iconName: modelData.icon
                            label: modelData.label
                            compact: dialog.compactTiles
                            selected: controller.selectedRating === modelData.value
                            highlighted: selected || controller.hoveredRating === modelData.value
                            disabled: controller.submitting
                            onChosen: controller.select(modelData.value)
                            onPointerInside: (inside) => controller.hover(modelData.value, inside)
                            Component.onCompleted: if (index === 0) firstTile.target = tile
                        }
                    }
                    // The first tile takes the keyboard when the dialog opens.
                    QtObject {
                        id: firstTile
                        property Item target: null
                        function forceActiveFocus() { if (target) target.forceActiveFocus() }
                    }
                }
                Item { implicitHeight: 20 }

                ScrollView {
                    id: feedbackBox
                    Layout.fillWidth: true
                    // Up to three lines, then it scrolls.
                    implicitHeight: Math.min(feedback.implicitHeight,
                                             feedback.topPadding + feedback.bottomPadding + 3 * fontMetrics.lineSpacing)
                    enabled: !controller.submitting

                    FontMetrics { id: fontMetrics; font: feedback.font }

                    TextArea {
                        id: feedback
                        objectName: "feedbackInput"
                        wrapMode: TextEdit.Wrap
                        placeholderText: qsTr("Share your feedback (optional)")
                        placeholderTextColor: dialog.colors.textMuted
                        font: dialog.styles.body.font
                        color: dialog.colors.textPrimary
                        selectByMouse: true
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 12
                        bottomPadding: 12
                        // Tab leaves the field instead of typing a tab.
                        KeyNavigation.priority: KeyNavigation.BeforeItem
                        KeyNavigation.tab: sendButton
                        onTextChanged: {
                            const kept = controller.clampFeedback(text)
                            if (kept !== text) {
                                text = kept
                                cursorPosition = text.length
                            }
                        }
                        background: Rectangle {
                            radius: 12
                            color: dialog.colors.surface
                            border.width: feedback.activeFocus ? 2 : 1
                            border.color: feedback.activeFocus ? dialog.colors.accent : dialog.colors.border
                        }
                    }
                }
                Text {
                    objectName: "feedbackCounter"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    horizontalAlignment: Text.AlignRight
                    text: controller.feedbackLength(feedback.text) + "/" + controller.maxFeedbackLength
                    font: dialog.styles.captionMuted.font
                    color: dialog.colors.textMuted
                }
                Item { implicitHeight: 12 }
                FullWidthButton {
                    id: sendButton
                    objectName: "sendRatingButton"
                    text: qsTr("Send")
                    enabled: controller.canSend
                    busy: controller.submitting
                    busyMark: Component {
                        ProgressSpinner {
                            width: 20
                            height: 20
                            strokeWidth: 2
                            accent: Theme.colors.accent
                            track: "transparent"
                        }
                    }
                    onActivated: controller.submit(feedback.text)
                }
                Text {
                    objectName: "selectRatingHint"
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    visible: controller.selectedRating === 0
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Please select a rating to continue")
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: 12 })
                    color: dialog.colors.textMuted
                }
            }

            // The thank-you view.
            ColumnLayout {
                id: thanks
                objectName: "thankYouView"
                width: parent.width
                spacing: 0
                visible: opacity > 0
                opacity: controller.showResult ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Motion.normal } }

                readonly property var option: controller.selectedOption

                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 80
                    implicitHeight: 80
                    radius: 40
                    readonly property color tone: thanks.option.color !== undefined ? thanks.option.color : dialog.colors.accent
                    color: Qt.rgba(tone.r, tone.g, tone.b, 0.15)
                    Icon {
                        anchors.centerIn: parent
                        name: thanks.option.icon !== undefined ? thanks.option.icon : ""
                        size: 48
                        color: parent.tone
                    }
                }
                Item { implicitHeight: 20 }
                Heading { text: qsTr("Thank you for your feedback!") }
                Item { implicitHeight: 8 }
                Text {
                    objectName: "resultLine"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: controller.resultLine
                    lineHeight: 1.4
                    font: dialog.styles.body.font
                    color: dialog.dimmed
                }
                Item { implicitHeight: 24 }
                FullWidthButton {
                    id: closeButton
                    objectName: "closeRatingButton"
                    text: qsTr("Close")
                    enabled: controller.showResult
                    onActivated: {
                        dialog.finished(controller.selectedRating)
                        dialog.close()
                    }
                }
            }
        }
    }
}
