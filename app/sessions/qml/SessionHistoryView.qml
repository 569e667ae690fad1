import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// The history as it shows once there are templates: a header band, the
// cards (paged as the user scrolls), the footer, and "New Focus Session"
// floating at the bottom right. The edit and delete dialogs open from here.
FocusScope {
    id: view

    property HomeController home: null
    property real hover: 0
    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    property alias list: list
    property alias listView: listView

    signal newSessionHovered(bool hovering)
    signal newSessionActivated()

    SessionHistoryList {
        id: list
        home: view.home
        onDeleteRequested: (templateId, title) => {
            const dialog = deleteDialog.createObject(view, { templateId: templateId, intent: title,
                                                             returnFocus: view.focusedCardControl() })
            dialog.open()
        }
        onEditDurationRequested: templateId => {
            const dialog = editDialog.createObject(view, { list: list, templateId: templateId,
                                                           returnFocus: view.focusedCardControl() })
            dialog.open()
        }
    }

    // The menu button a dialog was opened from; the keyboard goes back there.
    property Item menuOrigin: null
    function focusedCardControl() {
        return menuOrigin ? menuOrigin : newSession
    }

    Component {
        id: deleteDialog
        DeleteSessionDialog {
            // The list may have gone while the dialog was open; then nothing is sent.
            onConfirmed: templateId => { if (list) list.deleteTemplate(templateId) }
        }
    }
    Component {
        id: editDialog
        EditDurationDialog {}
    }

    // The header band.
    Rectangle {
        id: band
        width: parent.width
        height: bandRow.implicitHeight + 40
        color: Qt.rgba(view.colors.surface.r, view.colors.surface.g, view.colors.surface.b, 0.5 * view.colors.surface.a)

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: view.colors.border
        }

        Row {
            id: bandRow
            x: 32
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            DecoratedBox {
                width: 48
                height: 48
                anchors.verticalCenter: parent.verticalCenter
                decoration: Decorations.panelDecoration(view.colors, 12)
                Icon {
                    anchors.centerIn: parent
                    name: "history"
                    size: 24
                    color: view.colors.accent
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    text: qsTr("Your Focus Sessions")
                    font: view.styles.title.font
                    color: view.colors.textPrimary
                }
                Text {
                    text: qsTr("Review your previous sessions and continue your focused work")
                    font: view.styles.body.font
                    color: view.colors.textMuted
                }
            }
        }
    }

    ListView {
        id: listView
        objectName: "historyList"
        anchors.top: band.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        focus: true
        visible: list.count > 0
        model: list
        topMargin: 20
        bottomMargin: 112
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        activeFocusOnTab: false
        ScrollBar.vertical: ScrollBar {}

        readonly property real maxExtent: Math.max(0, contentHeight + topMargin + bottomMargin - height)
        onContentYChanged: list.scrolled(contentY - originY + topMargin, maxExtent)

        delegate: Item {
            id: row
            required property int index
            required property string templateId
            required property string title
            required property string durationText
            required property string lastStartedText
            required property bool busy
            required property bool deleting
            required property bool hasHighlight
            required property color highlightFill
            required property color highlightBorder

            width: ListView.view.width
            height: card.visibleHeight + 8
            clip: card.removal > 0
            // A card reached by Tab scrolls into view.
            onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(index, ListView.Contain)

            SessionTemplateCard {
                id: card
                objectName: "card_" + row.templateId
                x: Math.max(32, (row.width - width) / 2)
                y: 4
                width: Math.min(row.width - 64, 960)
                templateId: row.templateId
                title: row.title
                durationText: row.durationText
                lastStartedText: row.lastStartedText
                busy: row.busy
                deleting: row.deleting
                hasHighlight: row.hasHighlight
                highlightFill: row.highlightFill
                highlightBorder: row.highlightBorder
                onStartRequested: list.start(row.templateId)
                onMenuSelected: value => {
                    view.menuOrigin = menuButton
                    list.menuSelected(row.templateId, value)
                }
                onHighlightDone: list.highlightDone(row.templateId)
                onRemovalDone: list.removalDone(row.templateId)
            }
        }

        footer: Item {
            width: ListView.view.width
            height: 64

            ProgressSpinner {
                anchors.centerIn: parent
                width: 24
                height: 24
                visible: list.footer === SessionHistoryList.Loading
                accent: view.colors.accent
                track: "transparent"
            }
            Text {
                objectName: "historyFooterText"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 64)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: list.footer === SessionHistoryList.Error || list.footer === SessionHistoryList.End
                text: list.footer === SessionHistoryList.Error ? qsTr("Error: %1").arg(list.errorText)
                                                                : qsTr("That's everything")
                font: view.styles.bodySmall.font
                color: list.footer === SessionHistoryList.Error ? view.colors.error : view.colors.textMuted
            }
        }
    }

    // No rows: a spinner while a page loads, else the notice.
    ProgressSpinner {
        anchors.centerIn: listView
        width: 28
        height: 28
        visible: list.count === 0 && list.loading
        accent: view.colors.accent
        track: "transparent"
    }
    Column {
        anchors.centerIn: listView
        visible: list.count === 0 && !list.loading
        spacing: 12
        DecoratedBox {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            decoration: Decorations.panelDecoration(view.colors, 20)
            Icon {
                anchors.centerIn: parent
                name: "inbox"
                size: 32
                color: view.colors.accent
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("No sessions yet")
            font: view.styles.titleSmall.font
            color: view.colors.textPrimary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Start your first focus session to see it here")
            font: view.styles.body.font
            color: view.colors.textMuted
        }
    }

    NewFocusSessionButton {
        id: newSession
        objectName: "newFocusSessionButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 32
        anchors.bottomMargin: 32
        hover: view.hover
        onPointerHover: hovering => view.newSessionHovered(hovering)
        onActivated: view.newSessionActivated()
    }
}
