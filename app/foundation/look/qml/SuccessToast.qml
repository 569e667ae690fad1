import QtQuick
import Tarnwick.Look

// A transient confirmation: fades and slides in, stays for 2 s from its
// start, fades out and then calls `dismissed`. The caller places it (for
// example 20 px from the left, right and bottom edges) and removes it.
Item {
    id: root

    property string message: ""
    property bool dark: LookTheme.dark
    property color surfaceRaised: LookTheme.colors.surfaceRaised
    property color accentBorder: LookTheme.colors.accentBorder
    property color accentSoft: LookTheme.colors.accentSoft
    property color accent: LookTheme.colors.accent
    property color textPrimary: LookTheme.colors.textPrimary
    property font messageFont: LookTheme.fonts.bodySmall !== undefined
        ? LookTheme.fonts.bodySmall
        : Qt.font({ family: "Outfit", pixelSize: 13, weight: 400, letterSpacing: 0.1 })

    // The controller's value: 0 hidden, 1 shown.
    property real progress: 0
    readonly property real slide: Curves.transform(Curves.easeOutExpo, progress)
    readonly property bool dismissing: _dismissing

    signal dismissed()

    property bool _dismissing: false

    readonly property real _room: Math.min(420, width > 0 ? width : 420)

    implicitWidth: Math.min(420, row.implicitWidth + 32)
    implicitHeight: box.height

    function dismiss() {
        if (_dismissing)
            return
        _dismissing = true
        showTimer.stop()
        forward.stop()
        backward.duration = Math.round(500 * progress)
        backward.start()
    }

    Component.onCompleted: {
        forward.start()
        showTimer.start()
    }

    NumberAnimation {
        id: forward
        target: root
        property: "progress"
        to: 1
        duration: 600
    }

    NumberAnimation {
        id: backward
        target: root
        property: "progress"
        to: 0
        onFinished: root.dismissed()
    }

    Timer {
        id: showTimer
        interval: 2000
        onTriggered: root.dismiss()
    }

    DecoratedBox {
        id: box
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - height
        opacity: root.progress
        width: Math.min(row.implicitWidth + 32, root._room)
        height: Math.max(row.implicitHeight, badge.height) + 28
        color: root.surfaceRaised
        borderColor: root.accentBorder
        radius: 12
        shadows: Decorations.dialogShadow(root.dark)
        transform: Translate { y: (1 - root.slide) * 0.3 * box.height }

        Row {
            id: row
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            DecoratedBox {
                id: badge
                width: 28
                height: 28
                anchors.verticalCenter: parent.verticalCenter
                decoration: Decorations.panelDecoration(
                    { accentSoft: root.accentSoft, accentBorder: root.accentBorder }, 8)

                Icon {
                    anchors.centerIn: parent
                    name: "check"
                    size: 16
                    color: root.accent
                }
            }

            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root._room - 32 - badge.width - row.spacing)
                text: root.message
                wrapMode: Text.Wrap
                font: root.messageFont
                lineHeight: 1.5
                color: root.textPrimary
            }
        }
    }
}
