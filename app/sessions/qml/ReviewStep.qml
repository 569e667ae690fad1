import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// Step 2, the review: one row for each choice made, and the duration always.
WizardStepPage {
    id: step

    required property NewSessionWizardModel model

    function twoDigits(n) {
        return n < 10 ? "0" + n : "" + n
    }

    // {title, icon, tone, lines, edit} in the order the review shows them; `edit` is the
    // step its "Edit" returns to.
    readonly property var rows: {
        const m = step.model
        const out = []
        const activities = m.activities
        if (activities.length > 0) {
            const lines = activities.map(i => m.activityOptions[i].label)
            if (m.studyField >= 0)
                lines.push(qsTr("Field: ") + m.studyFieldOptions[m.studyField].label)
            out.push({ key: "activity", title: qsTr("Activity"), icon: "bolt", tone: Theme.colors.accent,
                       lines: lines, edit: 0 })
        }
        if (m.comfortExceptions.length > 0)
            out.push({ key: "allowedContent", title: qsTr("Allowed content"), icon: "headphones",
                       tone: Theme.colors.accent, edit: 0,
                       lines: m.comfortExceptions.map(i => m.comfortExceptionOptions[i].label) })
        if (m.boundaries.length > 0)
            out.push({ key: "blockedCategories", title: qsTr("Blocked categories"), icon: "block",
                       tone: Theme.colors.error, edit: 0,
                       lines: m.boundaries.map(i => m.boundaryOptions[i].label) })
        if (m.hardAllowUrls.length > 0)
            out.push({ key: "alwaysAllow", title: qsTr("Always allow"), icon: "checkCircleOutline",
                       tone: Theme.colors.success, edit: 1, lines: m.hardAllowUrls })
        if (m.hardBlockUrls.length > 0)
            out.push({ key: "alwaysBlock", title: qsTr("Always block"), icon: "block", tone: Theme.colors.error,
                       edit: 1, lines: m.hardBlockUrls })
        out.push({ key: "duration", title: qsTr("Duration"), icon: m.unlimited ? "allInclusive" : "timerOutlined",
                   tone: Theme.colors.accent, edit: 1,
                   lines: [m.unlimited ? qsTr("No time limit") : m.hours + "h " + step.twoDigits(m.minutes) + "min"] })
        return out
    }

    maxContentWidth: 560

    StepHeading {
        width: parent.width
        heading: qsTr("Review your session")
        line: qsTr("Make sure everything looks right before starting.")
    }
    Item { width: 1; height: 24 }
    Column {
        width: parent.width
        spacing: 10
        Repeater {
            model: step.rows
            ReviewRow {
                required property var modelData
                objectName: "reviewRow_" + modelData.key
                editName: "reviewEdit_" + modelData.key
                width: parent.width
                iconName: modelData.icon
                tone: modelData.tone
                title: modelData.title
                lines: modelData.lines
                onEditRequested: step.model.goToStep(modelData.edit)
            }
        }
    }
}
