import QtQuick
import Tarnwick.Look

// A glyph of the icon font, by one of the names of theme/icon_glyphs.h; an
// unknown name draws nothing and warns.
Text {
    property string name
    property real size: 14

    text: LookTheme.glyph(name)
    font.family: "MaterialIcons"
    font.pixelSize: size
}
