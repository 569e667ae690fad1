import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// The running browsers in a bordered box, one row each with a line between
// rows; it shrinks smoothly as browsers quit.
Rectangle {
    id: list
    objectName: "runningBrowserList"

    required property CloseBrowsersController controller

    implicitHeight: rows.implicitHeight + 2
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: Theme.colors.border
    clip: true

    Behavior on implicitHeight {
        NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Curves.easeOutCubic }
    }

    Column {
        id: rows
        x: 1
        y: 1
        width: parent.width - 2

        Repeater {
            model: list.controller.rows

            Column {
                id: entry
                required property var modelData
                required property int index
                width: rows.width

                Rectangle {
                    visible: entry.index > 0
                    width: parent.width
                    height: 1
                    color: Theme.colors.border
                }
                RunningBrowserRow {
                    width: parent.width
                    browser: entry.modelData
                    selected: entry.modelData.selected
                    pending: entry.modelData.pending
                    refused: entry.modelData.refused
                    interactive: list.controller.interactive
                    onToggle: checked => list.controller.toggleBrowserSelection(entry.modelData.bundleId, checked)
                }
            }
        }
    }
}
