import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// One running browser: its checkbox, a status mark, the name and what is
// happening to it. While `interactive` a tap on the row or the checkbox (or
// Space on the checkbox) toggles the selection; otherwise both are inert.
Item {
    id: row
    objectName: "runningBrowserRow"

    // A map with "bundleId", "name", "pid" and "statusText".
    property var browser: ({})
    property bool selected: false
    property bool pending: false
    property bool refused: false
    property bool interactive: true
    readonly property bool emphasised: selected || pending || refused

    signal toggle(bool checked)

    implicitHeight: Math.max(56, line.implicitHeight + 24)

    Rectangle {
        anchors.fill: parent
        color: tap.hovered && row.interactive ? Theme.colors.surfaceHover : "transparent"
        Behavior on color { ColorAnimation { duration: Motion.fast } }
    }
    HoverHandler {
        id: tap
        enabled: row.interactive
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        enabled: row.interactive
        onTapped: row.toggle(!row.selected)
    }

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        T.CheckBox {
            id: box
            objectName: "runningBrowserCheckBox"
            enabled: row.interactive
            checked: row.selected
            focusPolicy: Qt.StrongFocus
            implicitWidth: 18
            implicitHeight: 18
            // The row's state decides; a press only asks for the change.
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => row.selected)
                row.toggle(wanted)
            }

            indicator: Rectangle {
                implicitWidth: 18
                implicitHeight: 18
                radius: 4
                color: box.checked ? Theme.colors.accent : "transparent"
                border.width: 1.5
                border.color: box.checked ? Theme.colors.accent : Theme.colors.borderStrong
                opacity: box.enabled ? 1 : 0.6

                Icon {
                    anchors.centerIn: parent
                    visible: box.checked
                    name: "check"
                    size: 14
                    color: Theme.colors.background
                }
            }
            FocusRing {
                controlRadius: 4
                shown: box.visualFocus
            }
        }
        BrowserStatusMark {
            selected: row.selected
            pending: row.pending
            refused: row.refused
        }
        Text {
            Layout.fillWidth: true
            text: row.browser.name || ""
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font: Qt.font({ family: Theme.fontFamily, pixelSize: 15, weight: 600 })
            color: row.emphasised ? Theme.colors.textPrimary : Theme.colors.textMuted
        }
        Text {
            objectName: "runningBrowserStatus"
            text: row.browser.statusText || ""
            font: Theme.textStyles.bodySmall.font
            color: row.refused ? Theme.colors.warning : Theme.colors.textMuted
        }
    }
}
