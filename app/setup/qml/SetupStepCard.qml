import QtQuick
import QtQuick.Layouts
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// The card of a set-up step: its label ("01" … "04", or its own), title,
// state chip, description, any extra content, then the buttons while the step
// is not done (the success card once it is) and the status line; the
// tutorial video beside.
StepPage {
    id: card

    property bool done: false
    property string chipText
    property string doneChipText
    property string description
    property Component extra: null
    property string primaryText
    property string primaryIcon
    property bool busy: false
    property string secondaryText
    property string statusText
    property bool statusIsError: false
    property string asset

    signal primaryClicked()
    signal secondaryClicked()

    body: Component {
        ColumnLayout {
            width: parent ? parent.width : 360
            spacing: 16

            SetupStatusChip {
                objectName: "setupStepChip"
                done: card.done
                text: card.done ? card.doneChipText : card.chipText
            }
            Text {
                Layout.fillWidth: true
                text: card.description
                wrapMode: Text.Wrap
                font: Theme.textStyles.body.font
                color: Theme.colors.textSecondary
                lineHeight: 1.3
            }
            Loader {
                Layout.fillWidth: true
                active: card.extra !== null
                visible: active
                sourceComponent: card.extra
            }
            RowLayout {
                visible: !card.done
                spacing: 10
                SetupStepButton {
                    objectName: "setupStepPrimary"
                    text: card.primaryText
                    iconName: card.primaryIcon
                    busy: card.busy
                    hasAction: !card.busy
                    onClicked: card.primaryClicked()
                }
                SetupSecondaryButton {
                    objectName: "setupStepSecondary"
                    visible: card.secondaryText.length > 0
                    text: card.secondaryText
                    onClicked: card.secondaryClicked()
                }
            }
            StepSuccessCard {
                Layout.fillWidth: true
                visible: card.done
            }
            Text {
                objectName: "setupStepStatus"
                Layout.fillWidth: true
                visible: text.length > 0
                text: card.statusText
                wrapMode: Text.Wrap
                font: Theme.textStyles.bodySmall.font
                color: card.statusIsError ? Theme.colors.error : Theme.colors.textSecondary
            }
        }
    }
    media: Component {
        TutorialVideoTile { asset: card.asset }
    }
}
