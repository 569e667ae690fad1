import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// One detected Gecko-family browser in the warnings panel: its avatar, name
// and version, whether it is warned about, and a switch. While its change is
// being stored it shows a spinner and ignores taps; otherwise a tap anywhere
// on the row flips it.
Item {
    id: row

    property string name
    property string version
    property string path
    property string letter: "?"
    property bool warn: true
    property bool pending: false
    property string status
    readonly property bool hovered: hover.hovered && !pending
    // The new warn state the user asked for.
    signal toggleRequested(bool warn)

    implicitHeight: layout.implicitHeight + 24

    // The status line fades over to its new words.
    onWarnChanged: statusFade.restart()
    NumberAnimation {
        id: statusFade
        target: statusLine; property: "opacity"; from: 0; to: 1; duration: Motion.normal
    }

    Rectangle {
        anchors.fill: parent
        color: row.hovered ? Theme.colors.surfaceHover : "transparent"
        Behavior on color { ColorAnimation { duration: Motion.fast } }
    }
    HoverHandler {
        id: hover
        cursorShape: row.pending ? Qt.ArrowCursor : Qt.PointingHandCursor
    }
    TapHandler {
        enabled: !row.pending
        onTapped: row.toggleRequested(!row.warn)
    }

    RowLayout {
        id: layout
        x: 16
        width: parent.width - 32
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Rectangle {
            implicitWidth: 36
            implicitHeight: 36
            radius: 10
            color: row.warn ? Theme.colors.accentSoft : Theme.colors.surfaceHover
            border.width: 1
            border.color: row.warn ? Theme.colors.accentBorder : Theme.colors.border
            Behavior on color { ColorAnimation { duration: Motion.normal } }
            Behavior on border.color { ColorAnimation { duration: Motion.normal } }
            Text {
                anchors.centerIn: parent
                text: row.letter
                font: Qt.font({ family: Theme.fontFamily, pixelSize: 15, weight: 700 })
                color: row.warn ? Theme.colors.accent : Theme.colors.textMuted
                Behavior on color { ColorAnimation { duration: Motion.normal } }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    Layout.fillWidth: row.version.length === 0
                    Layout.maximumWidth: layout.width - 120
                    text: row.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: 15, weight: 700 })
                    color: Theme.colors.textPrimary
                }
                Text {
                    Layout.fillWidth: true
                    visible: row.version.length > 0
                    text: row.version
                    elide: Text.ElideRight
                    font: Theme.textStyles.bodySmall.font
                    color: Theme.colors.textMuted
                }
            }
            RowLayout {
                id: statusLine
                Layout.fillWidth: true
                spacing: 6
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 5
                    implicitWidth: 7
                    implicitHeight: 7
                    radius: 3.5
                    color: row.warn ? Theme.colors.accent : Theme.colors.textMuted
                    Rectangle {
                        anchors.centerIn: parent
                        visible: row.warn
                        width: 13
                        height: 13
                        radius: 6.5
                        color: Theme.colors.accentGlow
                        z: -1
                    }
                }
                Text {
                    objectName: "geckoBrowserStatus"
                    Layout.fillWidth: true
                    text: row.status + (row.path.length > 0 ? "  · " + row.path : "")
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: Theme.textStyles.bodySmall.font
                    color: Theme.colors.textSecondary
                }
            }
        }
        Item {
            implicitWidth: 40
            implicitHeight: 24
            ProgressSpinner {
                anchors.centerIn: parent
                visible: row.pending
                width: 16
                height: 16
                strokeWidth: 2
            }
            T.Switch {
                id: toggle
                objectName: "geckoBrowserSwitch"
                anchors.centerIn: parent
                visible: !row.pending
                scale: 0.85
                implicitWidth: 44
                implicitHeight: 24
                checked: row.warn
                focusPolicy: Qt.StrongFocus
                onToggled: {
                    const wanted = checked
                    checked = Qt.binding(function() { return row.warn })
                    row.toggleRequested(wanted)
                }
                indicator: Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: toggle.checked ? Theme.colors.accent : Theme.colors.surfaceHover
                    border.width: 1
                    border.color: toggle.checked ? Theme.colors.accent : Theme.colors.borderStrong
                    Behavior on color { ColorAnimation { duration: Motion.normal } }
                    Rectangle {
                        width: 18
                        height: 18
                        radius: 9
                        y: 3
                        x: toggle.checked ? parent.width - width - 3 : 3
                        color: toggle.checked ? Theme.colors.background : Theme.colors.textMuted
                        Behavior on x { NumberAnimation { duration: Motion.normal; easing.type: Easing.OutCubic } }
                    }
                }
                FocusRing { controlRadius: toggle.height / 2; shown: toggle.visualFocus }
            }
        }
    }
}
