import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look
import "ColorMix.js" as ColorMix

// One saved template in the history: title, length, last start, "Start" and
// a "More options" menu. It also carries the looks of the edit and delete
// flows: a flash after a new length, a pulsing busy look while a delete is in
// flight, and the removal once the delete succeeded. Disabled while busy.
Item {
    id: card

    property string templateId
    property string title
    property string durationText
    property string lastStartedText
    property bool busy: false
    property bool deleting: false
    property bool hasHighlight: false
    property color highlightFill: "transparent"
    property color highlightBorder: "transparent"

    signal startRequested()
    signal menuSelected(string value)
    signal highlightDone()
    signal removalDone()

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    readonly property Item menuButton: more
    readonly property bool disabled: busy
    readonly property bool busyLook: busy && !deleting
    readonly property bool hovered: hoverHandler.hovered && !disabled
    readonly property real visibleHeight: implicitHeight * (1 - removal)

    // The three animations' values.
    property real highlight: 0
    property real pulse: 0
    property real removal: 0
    // What the highlight flashes, taken when it starts.
    property color flashFill: "transparent"
    property color flashBorder: "transparent"
    property bool removalReported: false
    property bool pulsing: false
    // 1 while busy and not removed, easing to 0 with the card box.
    property real busyAmount: busyLook ? 1 : 0
    Behavior on busyAmount { NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutCubic } }

    readonly property real tintAmount: busyAmount * (0.55 + 0.15 * pulse)

    implicitHeight: content.implicitHeight + 36
    opacity: 1 - removal
    transform: Translate { x: -18 * card.removal }


    function startHighlight() {
        flashFill = highlightFill
        flashBorder = highlightBorder
        highlightBack.stop()
        highlightHold.stop()
        highlight = 0
        highlightIn.restart()
    }
    function startPulse() {
        pulsing = true
    }
    function stopPulse() {
        pulsing = false
        pulseLoop.at = 0
        pulse = 0
    }
    function startRemoval() {
        removalReported = false
        stopPulse()
        removal = 0
        removalRun.restart()
    }

    Component.onCompleted: {
        if (hasHighlight)
            startHighlight()
        if (deleting)
            startRemoval()
        else if (busy)
            startPulse()
    }
    onHasHighlightChanged: if (hasHighlight) startHighlight()
    onDeletingChanged: if (deleting) startRemoval()
    onBusyChanged: {
        if (busy && !deleting)
            startPulse()
        else if (!busy)
            stopPulse()
    }

    NumberAnimation {
        id: highlightIn
        target: card; property: "highlight"; from: 0; to: 1; duration: 400
        easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOut
        onFinished: highlightHold.start()
    }
    Timer {
        id: highlightHold
        interval: 1000
        onTriggered: highlightBack.start()
    }
    NumberAnimation {
        id: highlightBack
        target: card; property: "highlight"; to: 0; duration: 1600
        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        onFinished: {
            if (card.flashFill.a > 0 || card.flashBorder.a > 0) {
                card.flashFill = "transparent"
                card.flashBorder = "transparent"
                card.highlightDone()
            }
        }
    }
    // The busy pulse: 1.4 s out and 1.4 s back, eased, stepped ten times a
    // second rather than at the display's rate, and only while the window
    // can be seen.
    Timer {
        id: pulseLoop
        readonly property int half: 1400
        property real at: 0 // 0 … 2 along the round trip
        interval: 100
        repeat: true
        running: card.pulsing && card.WindowShowing.shown
        onTriggered: {
            at = (at + interval / half) % 2
            card.pulse = Curves.transform(Curves.easeInOut, at <= 1 ? at : 2 - at)
        }
    }

    NumberAnimation {
        id: removalRun
        target: card; property: "removal"; from: 0; to: 1; duration: 260
        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.645, 0.045, 0.355, 1, 1, 1]
        onFinished: {
            if (!card.removalReported) {
                card.removalReported = true
                card.removalDone()
            }
        }
    }

    HoverHandler {
        id: hoverHandler
        enabled: !card.disabled
    }

    // The card box: the hover look eases over 200 ms, the flash and the busy
    // tint follow their animations.
    property color baseFill: ColorMix.withAlpha(hovered ? colors.surfaceRaised : colors.surface, 0.5)
    property color baseBorder: hovered ? colors.borderStrong : colors.border
    Behavior on baseFill { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutCubic } }
    Behavior on baseBorder { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutCubic } }
    readonly property color flashedFill: ColorMix.blend(baseFill, flashFill, highlight)
    readonly property color flashedBorder: ColorMix.blend(baseBorder, flashBorder, highlight)

    DecoratedBox {
        id: box
        anchors.fill: parent
        radius: 16
        color: ColorMix.blend(card.flashedFill, ColorMix.over(card.colors.errorSoft, card.flashedFill), card.tintAmount)
        borderColor: ColorMix.blend(card.flashedBorder, ColorMix.over(card.colors.errorBorder, card.flashedBorder), card.tintAmount)
        borderWidth: 1
        shadows: card.busyAmount > 0.01
            ? [{ color: ColorMix.withAlpha(card.colors.errorSoft, card.busyAmount), offsetX: 0, offsetY: 4,
                 blurRadius: 18 + 8 * card.pulse, spread: card.pulse }]
            : []
    }

    // The accent bar along the left edge, inside the card's rounded corners.
    Shape {
        id: bar
        anchors.fill: parent
        antialiasing: true
        readonly property real r: 16
        readonly property real cut: r - Math.sqrt(r * r - (r - 3) * (r - 3))
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0; x2: 0; y2: bar.height
                GradientStop { position: 0; color: card.busy ? card.colors.error : card.colors.accent }
                GradientStop { position: 0.5; color: card.busy ? ColorMix.withAlpha(card.colors.error, 0.18)
                                                                : ColorMix.withAlpha(card.colors.accent, 0.5) }
                GradientStop { position: 1; color: "transparent" }
            }
            startX: 3; startY: bar.cut
            PathArc { x: 0; y: bar.r; radiusX: bar.r; radiusY: bar.r; direction: PathArc.Counterclockwise }
            PathLine { x: 0; y: bar.height - bar.r }
            PathArc { x: 3; y: bar.height - bar.cut; radiusX: bar.r; radiusY: bar.r; direction: PathArc.Counterclockwise }
            PathLine { x: 3; y: bar.cut }
        }
    }

    Row {
        id: content
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 20 - 16
        spacing: 16

        // The icon box, cross-fading to the busy look.
        Item {
            width: 40
            height: 40
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: card.colors.accentSoft
                border.width: 1
                border.color: card.colors.accentBorder
                opacity: card.busy ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: 200 } }
                Icon { anchors.centerIn: parent; name: "bolt"; size: 20; color: card.colors.accent }
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: card.colors.errorSoft
                border.width: 1
                border.color: card.colors.errorBorder
                opacity: card.busy ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
                Icon { anchors.centerIn: parent; name: "deleteOutlineRounded"; size: 20; color: card.colors.error }
            }
        }

        Column {
            id: texts
            width: content.width - 40 - play.width - trailing.width - 3 * content.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            Text {
                objectName: "cardTitle"
                width: parent.width
                text: card.title
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font: card.styles.titleSmall.font
                color: card.colors.textPrimary
            }
            Row {
                width: parent.width
                spacing: 6
                Icon {
                    id: durationIcon
                    anchors.verticalCenter: parent.verticalCenter
                    name: "timer"
                    size: 14
                    color: card.colors.textMuted
                }
                Text {
                    id: durationLabel
                    objectName: "cardDuration"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.durationText
                    font: card.styles.bodySmall.font
                    color: card.colors.textSecondary
                }
                Item { width: 10; height: 1 }
                Icon {
                    id: historyIcon
                    anchors.verticalCenter: parent.verticalCenter
                    name: "history"
                    size: 14
                    color: card.colors.textMuted
                }
                Text {
                    objectName: "cardLastStarted"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, parent.width - durationIcon.width - durationLabel.width - historyIcon.width - 10 - 4 * parent.spacing)
                    text: qsTr("Last started: %1").arg(card.lastStartedText)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: card.styles.bodySmall.font
                    color: card.colors.textMuted
                }
            }
        }

        T.AbstractButton {
            id: play
            objectName: "cardStartButton"
            width: 44
            height: 44
            anchors.verticalCenter: parent.verticalCenter
            enabled: !card.disabled
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            readonly property bool lit: hovered && enabled
            Accessible.name: qsTr("Start")

            onClicked: card.startRequested()
            Keys.onReturnPressed: card.startRequested()
            Keys.onEnterPressed: card.startRequested()

            Rectangle {
                anchors.fill: parent
                radius: 12
                color: !play.enabled ? ColorMix.withAlpha(card.colors.surfaceRaised, 0.55)
                     : play.lit ? card.colors.accent : card.colors.surfaceRaised
                border.width: 1
                border.color: !play.enabled ? ColorMix.withAlpha(card.colors.border, 0.6)
                            : play.lit ? card.colors.accent : card.colors.border
                Behavior on color { ColorAnimation { duration: 200 } }
                Behavior on border.color { ColorAnimation { duration: 200 } }
            }
            Icon {
                anchors.centerIn: parent
                name: "play"
                size: 22
                color: !play.enabled ? ColorMix.withAlpha(card.colors.textMuted, 0.5)
                     : play.lit ? card.colors.background : card.colors.accent
                Behavior on color { ColorAnimation { duration: 200 } }
            }
            HoverHandler { cursorShape: play.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
            FocusRing { controlRadius: 12; shown: play.visualFocus }
        }

        Item {
            id: trailing
            width: 36
            height: 36
            anchors.verticalCenter: parent.verticalCenter

            IconButton {
                id: more
                objectName: "cardMenuButton"
                anchors.fill: parent
                visible: !card.busyLook
                enabled: !card.disabled
                radius: 10
                iconName: "moreVert"
                iconSize: 20
                idleTint: ColorMix.withAlpha(card.colors.textMuted, enabled ? 1 : 0.35)
                hoverTint: card.colors.textPrimary
                hint: qsTr("More options")
                onActivated: menu.open()

                Menu {
                    id: menu
                    objectName: "cardMenu"
                    y: more.height + 4
                    x: more.width - width
                    padding: 6
                    background: DecoratedBox {
                        implicitWidth: 200
                        color: card.colors.surfaceRaised
                        borderColor: card.colors.border
                        radius: 12
                        shadows: Decorations.dialogShadow(Theme.isDarkMode)
                    }
                    CardMenuItem {
                        objectName: "menuEditDuration"
                        text: qsTr("Edit Duration")
                        iconName: "timerOutlined"
                        tint: card.colors.textSecondary
                        labelColor: card.colors.textPrimary
                        onTriggered: card.menuSelected("edit_duration")
                    }
                    CardMenuItem {
                        objectName: "menuDelete"
                        text: qsTr("Delete")
                        iconName: "deleteOutline"
                        tint: card.colors.error
                        labelColor: card.colors.error
                        onTriggered: card.menuSelected("delete")
                    }
                }
            }

            // In the menu's place while the delete request is in flight.
            Rectangle {
                objectName: "cardBusyBadge"
                anchors.fill: parent
                visible: card.busyLook
                radius: 12
                color: card.colors.errorSoft
                border.width: 1
                border.color: card.colors.errorBorder
                scale: 0.96 + 0.04 * card.pulse
                ProgressSpinner {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    strokeWidth: 2
                    accent: card.colors.error
                    track: "transparent"
                }
                Icon { anchors.centerIn: parent; name: "deleteOutlineRounded"; size: 14; color: card.colors.error }
            }
        }
    }

    // The busy sweep, inside the card's rounded box; it takes no pointer.
    Shape {
        id: sweep
        anchors.fill: parent
        visible: card.busyLook
        enabled: false
        readonly property real bandX: (2.4 * card.pulse - 1.2) * width
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: sweep.bandX; y1: 0; x2: sweep.bandX + 0.42 * sweep.width; y2: 0
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.38; color: ColorMix.withAlpha(card.colors.error, 0.08) }
                GradientStop { position: 0.62; color: ColorMix.withAlpha(card.colors.error, 0.16) }
                GradientStop { position: 1; color: "transparent" }
            }
            startX: 16; startY: 0
            PathLine { x: sweep.width - 16; y: 0 }
            PathArc { x: sweep.width; y: 16; radiusX: 16; radiusY: 16 }
            PathLine { x: sweep.width; y: sweep.height - 16 }
            PathArc { x: sweep.width - 16; y: sweep.height; radiusX: 16; radiusY: 16 }
            PathLine { x: 16; y: sweep.height }
            PathArc { x: 0; y: sweep.height - 16; radiusX: 16; radiusY: 16 }
            PathLine { x: 0; y: 16 }
            PathArc { x: 16; y: 0; radiusX: 16; radiusY: 16 }
        }
    }

    component CardMenuItem: MenuItem {
        id: item
        property string iconName
        property color tint
        property color labelColor
        implicitHeight: 40
        leftPadding: 12
        rightPadding: 16
        contentItem: Row {
            spacing: 12
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: item.iconName
                size: 18
                color: item.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: item.text
                font: card.styles.body.font
                color: item.labelColor
            }
        }
        background: Rectangle {
            radius: 8
            color: item.highlighted ? card.colors.surfaceHover : "transparent"
            FocusRing { controlRadius: 8; shown: item.visualFocus }
        }
    }
}
