import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// "App Settings": the hold-to-cancel duration, the motivation switch and the
// browser-warnings row. Nothing is stored before "Save Changes"; "Cancel" and
// Esc close without storing, a click outside does nothing. The dialog
// destroys itself once closed.
DialogFrame {
    id: dialog
    objectName: "appSettingsDialog"

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    property alias controller: controller

    // Opens the browser-warnings panel over this dialog; the row's summary is
    // counted again once it has closed.
    function showBrowserWarningsPanel() {
        const component = Qt.createComponent(controller.browserWarningsPanel)
        if (component.status !== Component.Ready) {
            console.warn("Browser warnings panel not loaded: " + component.errorString())
            return null
        }
        const panel = component.createObject(body)
        panel.closed.connect(function() {
            panel.destroy()
            controller.browserWarningsPanelClosed()
            browserRow.forceActiveFocus(Qt.PopupFocusReason)
        })
        panel.open()
        return panel
    }

    closePolicy: Popup.CloseOnEscape
    width: parent ? Math.min(560, parent.width - 48) : 560
    height: parent ? Math.min(body.implicitHeight, parent.height - 48) : body.implicitHeight

    readonly property bool ready: controller.phase === AppSettingsController.Ready

    onClosed: destroy()

    // An invalid hold text keeps the field, and the keyboard, where it is.
    function leaveEditing() {
        controller.finishEditing()
        if (!controller.editing)
            editButton.forceActiveFocus()
    }
    // The keyboard starts on the hold row's button once the form shows.
    onOpened: if (ready) editButton.forceActiveFocus()
    onReadyChanged: if (ready && opened) editButton.forceActiveFocus()

    background: Rectangle {
        radius: 20
        color: dialog.colors.surfaceRaised
        border.width: 1
        border.color: dialog.colors.border
    }

    AppSettingsController {
        id: controller
        onCloseRequested: dialog.close()
    }

    // A switch in the accent colour, with the focus ring of the look.
    component AccentSwitch: T.Switch {
        id: control
        implicitWidth: 44
        implicitHeight: 24
        focusPolicy: Qt.StrongFocus
        Keys.onReturnPressed: toggle()
        Keys.onEnterPressed: toggle()
        indicator: Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.checked ? Theme.colors.accent : Theme.colors.surfaceHover
            border.width: 1
            border.color: control.checked ? Theme.colors.accent : Theme.colors.borderStrong
            Behavior on color { ColorAnimation { duration: Motion.normal } }
            Rectangle {
                width: 18
                height: 18
                radius: 9
                y: 3
                x: control.checked ? parent.width - width - 3 : 3
                color: control.checked ? Theme.colors.background : Theme.colors.textMuted
                Behavior on x { NumberAnimation { duration: Motion.normal; easing.type: Easing.OutCubic } }
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        FocusRing {
            controlRadius: control.height / 2
            shown: control.visualFocus
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.colors.border
    }

    contentItem: ScrollView {
        id: scroller
        clip: true
        contentWidth: availableWidth

        Item {
            id: body
            width: scroller.availableWidth
            implicitHeight: controller.phase === AppSettingsController.Ready ? form.implicitHeight + 48 : 200 + 48

            ProgressSpinner {
                objectName: "settingsSpinner"
                anchors.centerIn: parent
                width: 32
                height: 32
                visible: controller.phase === AppSettingsController.Loading
                accent: dialog.colors.accent
                track: dialog.colors.border
            }

            Text {
                objectName: "settingsFailure"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: controller.phase === AppSettingsController.Failed
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: controller.failureText
                font: dialog.styles.body.font
                color: dialog.colors.error
            }

            ColumnLayout {
                id: form
                objectName: "settingsForm"
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 0
                visible: controller.phase === AppSettingsController.Ready

                Text {
                    Layout.fillWidth: true
                    text: qsTr("App Settings")
                    font: Qt.font({ family: dialog.styles.title.family, pixelSize: 22, weight: 600 })
                    color: dialog.colors.textPrimary
                }
                Item { implicitHeight: 16 }
                Divider {}
                Item { implicitHeight: 12 }

                // The hold row: read in view mode, typed in edit mode.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: Math.max(64, controller.editing ? holdEdit.implicitHeight + 16
                                                                    : holdView.implicitHeight + 16)

                    RowLayout {
                        id: holdView
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !controller.editing
                        spacing: 12

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: qsTr("Hold to Cancel Duration (sec)")
                                wrapMode: Text.Wrap
                                font: Qt.font({ family: dialog.styles.body.family, pixelSize: 15, weight: 600 })
                                color: dialog.colors.textPrimary
                            }
                            Text {
                                objectName: "holdSummary"
                                Layout.fillWidth: true
                                text: controller.holdText + qsTr(" seconds")
                                elide: Text.ElideRight
                                font: dialog.styles.bodySmall.font
                                color: dialog.colors.textMuted
                            }
                        }
                        IconButton {
                            id: editButton
                            objectName: "holdEditButton"
                            implicitWidth: 36
                            implicitHeight: 36
                            radius: 10
                            iconName: "editSettings"
                            iconSize: 20
                            hint: qsTr("Edit")
                            onActivated: {
                                controller.startEditing()
                                holdField.forceActiveFocus()
                            }
                        }
                    }
                    TapHandler {
                        enabled: !controller.editing
                        onTapped: {
                            controller.startEditing()
                            holdField.forceActiveFocus()
                        }
                    }

                    RowLayout {
                        id: holdEdit
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: controller.editing
                        spacing: 12

                        FormField {
                            id: holdField
                            objectName: "holdField"
                            Layout.fillWidth: true
                            label: qsTr("Hold to Cancel Duration (sec)")
                            icon: "timerSettings"
                            text: controller.holdText
                            errorText: controller.holdError
                            inputMethodHints: Qt.ImhDigitsOnly
                            onAccepted: leaveEditing()
                        }
                        Connections {
                            target: holdField.input
                            function onTextEdited() { controller.setHoldText(holdField.input.text) }
                        }
                        IconButton {
                            objectName: "holdSaveButton"
                            // Beside the field itself, whether a message shows under it or not.
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: holdField.input.y + (holdField.input.height - implicitHeight) / 2
                            implicitWidth: 36
                            implicitHeight: 36
                            radius: 10
                            iconName: "save"
                            iconSize: 20
                            hint: qsTr("Save")
                            onActivated: leaveEditing()
                        }
                    }
                }

                Item { implicitHeight: 4 }
                // The motivation row.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Show Motivational Messages")
                            wrapMode: Text.Wrap
                            font: Qt.font({ family: dialog.styles.body.family, pixelSize: 15, weight: 600 })
                            color: dialog.colors.textPrimary
                        }
                        Text {
                            objectName: "motivationSubtitle"
                            Layout.fillWidth: true
                            text: controller.motivationShown ? qsTr("Enabled") : qsTr("Disabled")
                            font: dialog.styles.bodySmall.font
                            color: dialog.colors.textMuted
                        }
                    }
                    AccentSwitch {
                        objectName: "motivationSwitch"
                        checked: controller.motivationShown
                        onToggled: controller.setMotivation(checked)
                    }
                }

                Item { implicitHeight: 8 }
                // The browser-warnings row.
                T.AbstractButton {
                    id: browserRow
                    objectName: "browserWarningsRow"
                    Layout.fillWidth: true
                    implicitHeight: browserContent.implicitHeight + 20
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    onClicked: dialog.showBrowserWarningsPanel()
                    Keys.onReturnPressed: dialog.showBrowserWarningsPanel()
                    Keys.onEnterPressed: dialog.showBrowserWarningsPanel()

                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: -8
                        anchors.rightMargin: -8
                        radius: 12
                        color: browserRow.hovered ? dialog.colors.surfaceHover : "transparent"
                        Behavior on color { ColorAnimation { duration: Motion.fast } }
                        FocusRing {
                            controlRadius: 12
                            shown: browserRow.visualFocus
                        }
                    }
                    RowLayout {
                        id: browserContent
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        Rectangle {
                            implicitWidth: 36
                            implicitHeight: 36
                            radius: 10
                            color: Qt.rgba(dialog.colors.accent.r, dialog.colors.accent.g, dialog.colors.accent.b, 0.10)
                            Icon {
                                anchors.centerIn: parent
                                name: "browserWarnings"
                                size: 18
                                color: dialog.colors.accent
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: qsTr("Browser Warnings")
                                font: Qt.font({ family: dialog.styles.body.family, pixelSize: 15, weight: 600 })
                                color: dialog.colors.textPrimary
                            }
                            Text {
                                objectName: "browserSummary"
                                Layout.fillWidth: true
                                text: controller.browserSummary
                                elide: Text.ElideRight
                                font: dialog.styles.bodySmall.font
                                color: dialog.colors.textMuted
                            }
                        }
                        Icon {
                            name: "chevronRight"
                            size: 20
                            color: dialog.colors.textMuted
                        }
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }

                Item { implicitHeight: 12 }
                Divider {}
                Item { implicitHeight: 16 }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Item { Layout.fillWidth: true }
                    SecondaryButton {
                        objectName: "settingsCancelButton"
                        text: qsTr("Cancel")
                        topPadding: 10
                        bottomPadding: 10
                        leftPadding: 18
                        rightPadding: 18
                        font: dialog.styles.button.font
                        onActivated: dialog.close()
                    }
                    PrimaryButton {
                        objectName: "settingsSaveButton"
                        text: qsTr("Save Changes")
                        busy: controller.saving
                        enabled: controller.canSave || controller.saving
                        opacity: enabled ? 1 : 0.5
                        busyMark: Component {
                            ProgressSpinner {
                                width: 18
                                height: 18
                                strokeWidth: 2
                                accent: Theme.colors.accent
                                track: "transparent"
                            }
                        }
                        onActivated: controller.save()
                    }
                }
            }
        }
    }
}
