import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look

// The three-step indicator ("Intent", "Configure", "Review"), at most 400
// wide on a bar with a 1 px bottom divider. A step is done before the current
// one, active at it and upcoming after it; the connector before step i is
// accent once i is reached.
Item {
    id: stepper

    property int step: 0
    readonly property var labels: [qsTr("Intent"), qsTr("Configure"), qsTr("Review")]
    readonly property var colors: Theme.colors

    // 0 upcoming, 1 active, 2 done (WizardStepState).
    function stateOf(i) {
        return i < step ? 2 : i === step ? 1 : 0
    }

    implicitHeight: 76

    Item {
        id: track
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
        width: Math.min(400, parent.width - 48)
        height: 52

        Repeater {
            model: 2
            Rectangle {
                required property int index
                // From the right edge of marker i to the left edge of marker i + 1.
                readonly property real from: track.centreOf(index) + 14 + 8
                readonly property real to: track.centreOf(index + 1) - 14 - 8
                x: from
                y: 14
                width: Math.max(0, to - from)
                height: 1
                color: index + 1 <= stepper.step ? stepper.colors.accent : stepper.colors.border
                Behavior on color { ColorAnimation { duration: Motion.fast } }
            }
        }

        function centreOf(i) {
            // The outer markers sit with their labels inside the track.
            const inset = 28
            return inset + i * (width - 2 * inset) / 2
        }

        Repeater {
            model: 3
            Item {
                id: marker
                required property int index
                readonly property int state: stepper.stateOf(index)
                objectName: "stepMarker" + index
                x: track.centreOf(index) - width / 2
                width: 56
                height: 52

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 28
                    height: 28
                    radius: 14
                    color: marker.state === 2 ? stepper.colors.accent
                         : marker.state === 1 ? stepper.colors.accentSoft : stepper.colors.surface
                    border.width: marker.state === 0 ? 1 : 1.5
                    border.color: marker.state === 0 ? stepper.colors.border : stepper.colors.accent
                    Behavior on color { ColorAnimation { duration: Motion.fast } }
                    Behavior on border.color { ColorAnimation { duration: Motion.fast } }

                    Icon {
                        anchors.centerIn: parent
                        visible: marker.state === 2
                        name: "check"
                        size: 14
                        color: stepper.colors.background
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: marker.state !== 2
                        text: marker.index + 1
                        font.family: Theme.textStyles.caption.family
                        font.pixelSize: 12
                        font.weight: 600
                        color: marker.state === 1 ? stepper.colors.accent : stepper.colors.textMuted
                    }
                }
                Text {
                    objectName: "stepLabel" + marker.index
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 34
                    text: stepper.labels[marker.index]
                    font.family: Theme.textStyles.caption.family
                    font.pixelSize: 11
                    font.weight: marker.state === 1 ? 600 : 500
                    color: marker.state === 0 ? stepper.colors.textMuted : stepper.colors.textPrimary
                }
            }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: stepper.colors.border
    }
}
