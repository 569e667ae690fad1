import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Account

// The six boxes of a reset code, one character each. Typing, pasting and
// backspace go through the controller, which says which box takes the
// keyboard next; a complete code takes the keyboard away from the boxes.
Item {
    id: input

    required property PasswordResetController controller
    readonly property real boxWidth: 46
    readonly property real boxHeight: 52
    // The wider gap between the third and the fourth box.
    readonly property real middleGap: 20

    implicitWidth: 6 * boxWidth + 4 * 8 + middleGap
    implicitHeight: boxHeight

    function focusBox(index) {
        if (index >= 0 && index < boxes.count)
            boxes.itemAt(index).takeFocus()
        else
            input.forceActiveFocus()
    }

    Connections {
        target: input.controller
        function onFocusBoxRequested(index) { input.focusBox(index) }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        Repeater {
            id: boxes
            model: 6

            Item {
                id: cell
                required property int index
                readonly property bool filled: field.text.length > 0
                function takeFocus() { field.forceActiveFocus() }

                width: input.boxWidth + (index === 2 ? input.middleGap - 8 : 0)
                height: input.boxHeight

                Rectangle {
                    id: frame
                    width: input.boxWidth
                    height: input.boxHeight
                    radius: 12
                    color: Theme.colors.surface
                    border.width: cell.filled ? 1.5 : 1
                    border.color: cell.filled ? Theme.colors.accent
                                : field.activeFocus ? Theme.colors.borderStrong : Theme.colors.border
                    Behavior on border.color { ColorAnimation { duration: Motion.normal } }

                    DecoratedBox {
                        anchors.fill: parent
                        z: -1
                        enabled: false
                        visible: field.activeFocus
                        radius: 12
                        shadows: [{ color: Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g, Theme.colors.accent.b, 0.12),
                                    offsetX: 0, offsetY: 0, blurRadius: 8, spread: 0 }]
                    }

                    TextInput {
                        id: field
                        objectName: "codeBox" + cell.index
                        anchors.fill: parent
                        horizontalAlignment: TextInput.AlignHCenter
                        verticalAlignment: TextInput.AlignVCenter
                        text: input.controller.codeBoxes[cell.index]
                        font.family: Theme.textStyles.title.family
                        font.pixelSize: 20
                        font.weight: 600
                        color: Theme.colors.textPrimary
                        selectByMouse: false
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        activeFocusOnTab: true
                        onTextEdited: input.controller.typeInBox(cell.index, text)
                        Keys.onPressed: (event) => {
                            if (event.key === Qt.Key_Backspace && input.controller.backspaceInBox(cell.index))
                                event.accepted = true
                        }
                    }
                }
            }
        }
    }
}
