import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// One document to read to its end before confirming: "I Have Read This
// Document" becomes usable within 20 px of the end, or at once when the text
// does not scroll. The opener passes `acceptAction`; the reader never closes
// itself on acceptance, and "Close" (or Esc) closes it without the action.
DialogFrame {
    id: reader

    property string title
    property string text
    property var acceptAction: null
    readonly property bool read: progress.read

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles

    // The opener shows it as a dialog that a click beside it does not close.
    closePolicy: Popup.CloseOnEscape
    maxWidth: 640
    maxHeightRatio: 0.8
    fades: false

    ReadProgress { id: progress }

    function accept() {
        if (read && typeof acceptAction === "function")
            acceptAction()
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Header
        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(titleText.implicitHeight, closeBox.implicitHeight) + 20 + 16
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.topMargin: 20
                anchors.rightMargin: 12
                anchors.bottomMargin: 16
                spacing: 0
                Icon { name: "document"; size: 22; color: reader.colors.accent }
                Item { implicitWidth: 12 }
                Text {
                    id: titleText
                    Layout.fillWidth: true
                    text: reader.title
                    elide: Text.ElideRight
                    font: reader.styles.title.font
                    color: reader.styles.title.color
                }
                IconButton {
                    id: closeBox
                    objectName: "readerCloseButton"
                    implicitWidth: 36
                    implicitHeight: 36
                    radius: 10
                    iconName: "clear"
                    iconSize: 20
                    hoverTint: reader.colors.textMuted
                    hint: qsTr("Close")
                    onActivated: reader.close()
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: reader.colors.border
            }
        }

        // The text
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Flickable {
                id: flick
                objectName: "readerFlickable"
                anchors.fill: parent
                contentWidth: width
                contentHeight: docText.height + 16 + 24
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                readonly property real maxOffset: contentHeight - height
                onContentYChanged: progress.scrolled(contentY - originY, maxOffset)

                TextEdit {
                    id: docText
                    x: 24
                    y: 16
                    width: flick.width - 48
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.RichText
                    // List bullets take the default text colour.
                    color: reader.colors.textSecondary
                    text: DocumentStyler.html(reader.text, Theme.colors, Theme.textStyles)
                    selectionColor: reader.colors.accentSoft
                    selectedTextColor: reader.colors.textPrimary
                    onLinkActivated: (link) => Qt.openUrlExternally(link)
                }
            }

            // Shading over the bottom edge while not read.
            Rectangle {
                visible: !reader.read
                anchors.bottom: parent.bottom
                width: parent.width
                height: 64
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(reader.colors.surfaceRaised.r, reader.colors.surfaceRaised.g, reader.colors.surfaceRaised.b, 0) }
                    GradientStop { position: 1; color: reader.colors.surfaceRaised }
                }
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    name: "scrollDown"
                    size: 22
                    color: reader.colors.textMuted
                }
            }
        }

        // Footer
        Item {
            Layout.fillWidth: true
            implicitHeight: acceptButton.implicitHeight + 16 + 20
            Rectangle {
                width: parent.width
                height: 1
                color: reader.colors.border
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.topMargin: 16
                anchors.rightMargin: 24
                anchors.bottomMargin: 20
                spacing: 0
                Text {
                    Layout.fillWidth: true
                    visible: !reader.read
                    text: qsTr("Read the document to continue")
                    elide: Text.ElideRight
                    font: reader.styles.captionMuted.font
                    color: reader.styles.captionMuted.color
                }
                Item { Layout.fillWidth: true; visible: reader.read }

                T.AbstractButton {
                    id: acceptButton
                    objectName: "readerAcceptButton"
                    implicitWidth: acceptRow.implicitWidth + 40
                    implicitHeight: acceptRow.implicitHeight + 24
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    readonly property bool lifted: hovered && reader.read
                    readonly property color tint: reader.read ? reader.colors.background : reader.colors.textMuted
                    transform: Translate {
                        y: acceptButton.lifted ? -1 : 0
                        Behavior on y { NumberAnimation { duration: 200 } }
                    }

                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: reader.colors.surface
                    }
                    Rectangle {
                        id: acceptFill
                        anchors.fill: parent
                        radius: 10
                        opacity: reader.read ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: reader.colors.accentGradient.colors[0] }
                            GradientStop { position: 1; color: reader.colors.accentGradient.colors[1] }
                        }
                        DecoratedBox {
                            anchors.fill: parent
                            z: -1
                            enabled: false
                            visible: acceptButton.lifted
                            radius: 10
                            shadows: [{ color: reader.colors.accentGlow, offsetX: 0, offsetY: 4, blurRadius: 20, spread: 0 }]
                        }
                    }
                    Row {
                        id: acceptRow
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "checkCircle"
                            size: 18
                            color: acceptButton.tint
                            Behavior on color { ColorAnimation { duration: 200 } }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("I Have Read This Document")
                            font: reader.styles.button.font
                            color: acceptButton.tint
                            Behavior on color { ColorAnimation { duration: 200 } }
                        }
                    }
                    onClicked: reader.accept()
                    Keys.onReturnPressed: reader.accept()
                    Keys.onEnterPressed: reader.accept()
                    HoverHandler { cursorShape: reader.read ? Qt.PointingHandCursor : Qt.ArrowCursor }
                    FocusRing { controlRadius: 10; shown: acceptButton.visualFocus }
                }
            }
        }
    }

    // After the first frame: a text that does not scroll counts as read.
    onOpened: Qt.callLater(() => progress.firstFrame(flick.maxOffset))
}
