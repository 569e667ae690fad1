import QtQuick
import Tarnwick.Look

Rectangle {
    id: root
    property var pal: ({})
    property bool dark: true
    property alias toast: toast
    width: 900
    height: 600
    color: pal.background

    GlowBlob {
        anchors.fill: parent
        color: root.pal.accent
        size: 500
        alignment: Qt.point(-0.4, -0.6)
        glowOpacity: 0.08
    }
    GlowBlob {
        anchors.fill: parent
        color: root.pal.warning
        size: 350
        alignment: Qt.point(0.5, 0.7)
        glowOpacity: 0.05
    }
    GridBackgroundPainter {
        anchors.fill: parent
        lineColor: root.pal.accent
    }

    Row {
        x: 24; y: 24
        spacing: 24
        ThemeToggleButton {
            dark: false
            accent: root.pal.accent
        }
        ThemeToggleButton {
            dark: true
            accent: root.pal.accent
        }
        HoverIconButton {
            icon: "settings"
            hint: "Settings"
            textMuted: root.pal.textMuted
            textPrimary: root.pal.textPrimary
        }
        OrbitLoader {
            accent: root.pal.accent
            border: root.pal.border
            accentGlow: root.pal.accentGlow
            running: false
            value: 0.15
        }
        FocusProgressRingPainter {
            width: 80; height: 80
            bleed: 0
            progress: 0.62
            trackColor: root.pal.border
            firstColor: root.pal.accent
            secondColor: root.pal.accentHover
        }
        SuccessCheckPainter {
            width: 80 + 2 * bleed; height: 80 + 2 * bleed
            bleed: 30
            progress: 1
            markColor: root.pal.accent
            ringColor: root.pal.accentBorder
            glowColor: root.pal.accentGlow
        }
    }

    OrbIllustration {
        x: 24; y: 140
        width: 300; height: 300
        accent: root.pal.accent
        dark: root.dark
        running: false
        pulse: 0.2
        drift: 0.05
    }

    DecoratedBox {
        x: 360; y: 150
        width: 300; height: 120
        decoration: Decorations.cardDecoration(root.pal, root.dark)
        Text {
            anchors.centerIn: parent
            text: "Card"
            font.family: "Outfit"
            font.pixelSize: 18
            color: root.pal.textPrimary
        }
    }

    DecoratedBox {
        x: 360; y: 300
        width: 300; height: 80
        decoration: Decorations.panelDecoration(root.pal, 12)
        shadows: Decorations.softShadow(root.pal)
    }

    Item {
        x: 680; y: 150
        width: 200; height: 200
        GlowOutlinePainter {
            x: 0; width: 40; height: 40
            shape: GlyphShape.ring
            color: root.pal.accent
            blur: 3
        }
        GlowOutlinePainter {
            x: 60; width: 40; height: 40
            shape: GlyphShape.diamond
            color: root.pal.accent
            blur: 3
        }
        GlowOutlinePainter {
            x: 120; width: 40; height: 40
            shape: GlyphShape.triangle
            color: root.pal.accent
            blur: 3
        }
        LightStreakPainter {
            y: 60; width: 160; height: 40
            color: root.pal.accent
            blur: 2
        }
        GlowTrianglePainter {
            y: 120; width: 60; height: 52
            lineColor: root.pal.textPrimary
            glowColor: root.pal.accent
        }
    }

    SuccessToast {
        id: toast
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        message: "Template saved"
        dark: root.dark
        surfaceRaised: root.pal.surfaceRaised
        accentBorder: root.pal.accentBorder
        accentSoft: root.pal.accentSoft
        accent: root.pal.accent
        textPrimary: root.pal.textPrimary
    }
}
