import QtQuick
import Tarnwick.Foundation

// Stand-in for the tutorial video tile until it lands: the failed look.
Rectangle {
    property string asset
    implicitWidth: 480
    implicitHeight: 300
    radius: 12
    color: Theme.colors.surfaceRaised
    border.width: 1
    border.color: Theme.colors.border
}
