import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// Step 0, the intent: the four activity cards and, once one is chosen, the
// field of study, the content let through or the categories to block.
WizardStepPage {
    id: step

    required property NewSessionWizardModel model
    readonly property var chosen: model.activities
    readonly property bool anyChosen: chosen.length > 0
    readonly property var activityIcons: ["autoStories", "work", "palette", "selfImprovement"]
    readonly property var fieldIcons: ["science", "trendingUp", "historyEdu", "gavel", "localHospital", "translate",
                                       "brush"]
    readonly property var comfortIcons: ["headphones", "podcasts", "chatBubble"]
    readonly property var boundaryIcons: ["work", "public", "dynamicFeed", "newspaper", "school", "casino",
                                          "noAdultContent"]
    readonly property int relaxing: 3
    readonly property int studying: 0

    maxContentWidth: 680

    // Shown only while nothing is chosen; it shrinks away and fades over 450 ms.
    Item {
        id: heading
        objectName: "activityHeading"
        width: parent.width
        height: step.anyChosen ? 0 : headingText.implicitHeight + 24
        opacity: step.anyChosen ? 0 : 1
        visible: opacity > 0.01
        clip: true
        Behavior on height { NumberAnimation { duration: 450; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutCubic } }
        Behavior on opacity { NumberAnimation { duration: 450; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutCubic } }

        StepHeading {
            id: headingText
            width: parent.width
            heading: qsTr("What are you doing?")
            line: qsTr("Choose your activity for this session.")
        }
    }

    // The 2 × 2 grid, or the chosen card alone across the width.
    Item {
        id: cards
        readonly property real cardWidth: (width - 10) / 2
        width: parent.width
        height: step.anyChosen ? 72 : 154
        clip: true
        Behavior on height { NumberAnimation { duration: 450; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutCubic } }

        Repeater {
            model: step.model.activityOptions
            ActivityCard {
                id: card
                required property var modelData
                required property int index
                readonly property bool isChosen: step.chosen.indexOf(index) >= 0
                readonly property bool hiddenByChoice: step.anyChosen && !isChosen
                readonly property real gridX: (index % 2) * (cards.cardWidth + 10)
                readonly property real gridY: Math.floor(index / 2) * 82
                objectName: "activityCard" + index
                iconName: step.activityIcons[index]
                label: modelData.label
                description: modelData.description
                selected: isChosen
                x: isChosen ? 0 : gridX
                y: isChosen ? 0 : hiddenByChoice ? -82 : gridY
                width: isChosen ? cards.width : cards.cardWidth
                height: 72
                opacity: hiddenByChoice ? 0 : 1
                enabled: !hiddenByChoice
                onTapped: step.model.selectActivity(index)
                Behavior on x { NumberAnimation { duration: 450; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutCubic } }
                Behavior on y { NumberAnimation { duration: 450; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutCubic } }
                Behavior on width { NumberAnimation { duration: 450; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutCubic } }
                Behavior on opacity { NumberAnimation { duration: 450; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutCubic } }
            }
        }
    }

    WizardSection {
        objectName: "studyFieldSection"
        width: parent.width
        shown: step.chosen.indexOf(step.studying) >= 0
        heading: qsTr("What are you studying?")
        line: qsTr("Optional. Helps the AI distinguish relevant content from rabbit holes.")
        Repeater {
            model: step.model.studyFieldOptions
            OptionChip {
                required property var modelData
                required property int index
                objectName: "studyFieldChip" + index
                iconName: step.fieldIcons[index]
                iconMirrored: index === 1
                label: modelData.label
                selected: step.model.studyField === index
                onTapped: step.model.toggleStudyField(index)
            }
        }
    }

    WizardSection {
        objectName: "comfortExceptionSection"
        width: parent.width
        shown: step.anyChosen && step.chosen.indexOf(step.relaxing) < 0
        heading: qsTr("What's okay during this session?")
        line: qsTr("These content types will pass through the filter even while focusing.")
        Repeater {
            model: step.model.comfortExceptionOptions
            OptionChip {
                required property var modelData
                required property int index
                objectName: "comfortExceptionChip" + index
                iconName: step.comfortIcons[index]
                label: modelData.label
                selected: step.model.comfortExceptions.indexOf(index) >= 0
                onTapped: step.model.toggleComfortException(index)
            }
        }
    }

    WizardSection {
        objectName: "boundarySection"
        width: parent.width
        shown: step.chosen.indexOf(step.relaxing) >= 0
        heading: qsTr("Choose what to block")
        line: qsTr("Pick at least one category to keep out of your downtime.")
        Repeater {
            model: step.model.boundaryOptions
            OptionChip {
                required property var modelData
                required property int index
                objectName: "boundaryChip" + index
                iconName: step.boundaryIcons[index]
                label: modelData.label
                selected: step.model.boundaries.indexOf(index) >= 0
                selectedIconName: "cancel"
                selectedText: Theme.colors.error
                selectedFill: Theme.colors.errorSoft
                selectedBorder: Qt.rgba(Theme.colors.error.r, Theme.colors.error.g, Theme.colors.error.b, 0.4)
                onTapped: step.model.toggleBoundary(index)
            }
        }
    }
}
