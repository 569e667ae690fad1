import QtQuick
import Tarnwick.Look

// A 36 × 36 icon button that lights up under the pointer.
Item {
    id: root

    property string icon: ""           // a name of the icon table
    property string hint: ""
    property var iconColor: undefined  // optional; the muted and primary text colours otherwise
    property color textMuted: LookTheme.colors.textMuted
    property color textPrimary: LookTheme.colors.textPrimary
    property color surfaceRaised: LookTheme.colors.surfaceRaised
    property color border: LookTheme.colors.border
    readonly property bool hovered: hover.hovered

    signal clicked()

    implicitWidth: 36
    implicitHeight: 36

    Rectangle {
        id: box
        anchors.fill: parent
        radius: 10
        color: root.hovered ? Qt.rgba(root.textPrimary.r, root.textPrimary.g, root.textPrimary.b, 0.08)
                            : "transparent"
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    Icon {
        anchors.centerIn: parent
        name: root.icon
        size: 20
        color: root.iconColor !== undefined ? root.iconColor : (root.hovered ? root.textPrimary : root.textMuted)
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: root.clicked()
    }

    HoverHint {
        visible: root.hovered && root.hint.length > 0
        text: root.hint
        delay: 400
        surfaceRaised: root.surfaceRaised
        border: root.border
        textPrimary: root.textPrimary
    }
}
