import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick.Foundation

// One document to read to its end before confirming: "I Have Read This
// Document" becomes usable within 20 px of the end, or at once when the text
// does not scroll. The opener passes `acceptAction`; the reader never closes
// itself on acceptance, and "Close" closes it without the action.
Popup {
    id: reader

    property string title
    property string text
    property var acceptAction: null
    readonly property bool read: progress.read

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    readonly property string iconFamily: "MaterialIcons"

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    width: parent ? Math.min(640, parent.width - 80) : 640
    height: parent ? Math.min(parent.height - 64, parent.height * 0.8) : 480
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }

    ReadProgress { id: progress }

    function accept() {
        if (read && typeof acceptAction === "function")
            acceptAction()
    }

    background: Rectangle {
        color: reader.colors.surfaceRaised
        radius: 16
        border.width: 1
        border.color: reader.colors.border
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
                Icon { code: 0xEFAE; fallback: 0xE873; size: 22; color: reader.colors.accent }
                Item { implicitWidth: 12 }
                Text {
                    id: titleText
                    Layout.fillWidth: true
                    text: reader.title
                    elide: Text.ElideRight
                    font: reader.styles.title.font
                    color: reader.styles.title.color
                }
                Rectangle {
                    id: closeBox
                    objectName: "readerCloseButton"
                    implicitWidth: 36
                    implicitHeight: 36
                    radius: 10
                    color: closeMouse.containsMouse ? reader.colors.surfaceHover : "transparent"
                    Behavior on color { ColorAnimation { duration: 150 } }
                    Icon {
                        anchors.centerIn: parent
                        code: 0xE16A
                        fallback: 0xE5CD
                        size: 20
                        color: reader.colors.textMuted
                    }
                    MouseArea {
                        id: closeMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: reader.close()
                    }
                    HoverHintBubble {
                        visible: closeMouse.containsMouse
                        text: qsTr("Close")
                    }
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
                    code: 0xF0346; fallback: 0xE313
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

                Item {
                    id: acceptButton
                    objectName: "readerAcceptButton"
                    implicitWidth: acceptRow.implicitWidth + 40
                    implicitHeight: acceptRow.implicitHeight + 24
                    readonly property bool hovered: acceptMouse.containsMouse && reader.read
                    readonly property color tint: reader.read ? reader.colors.background : reader.colors.textMuted
                    transform: Translate {
                        y: acceptButton.hovered ? -1 : 0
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
                        BoxShadowLayer {
                            radius: 10
                            visible: acceptButton.hovered
                        }
                    }
                    Row {
                        id: acceptRow
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            code: 0xE156
                            fallback: 0xE86C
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
                    MouseArea {
                        id: acceptMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: reader.read ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: reader.accept()
                    }
                }
            }
        }
    }

    // After the first frame: a text that does not scroll counts as read.
    onOpened: Qt.callLater(() => progress.firstFrame(flick.maxOffset))

    // A glyph of the icon font by its code point; `fallback` names an older
    // glyph of the same meaning for fonts without the code point.
    component Icon: Text {
        property int code
        property int fallback: 0
        property real size: 14
        text: IconGlyphs.glyph(code, fallback)
        font.family: reader.iconFamily
        font.pixelSize: size
    }
}
