import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Sessions

// The new-session wizard page, route SessionsRoutes.newSession:
// the header, and over the orb backdrop the step indicator, the three step
// pages and the navigation bar. The route is modal, so the root's back keys
// leave it alone: the page handles them itself (a step back, from the first
// step leaving the page). The logic is NewSessionWizardController's.
FocusScope {
    id: page

    property string routeName
    property var routeArguments: ({})
    property string title

    readonly property var colors: Theme.colors
    readonly property alias controller: controller
    readonly property NewSessionWizardModel model: controller.model
    // The entrance, 0 … 1 over 500 ms; backwards when the page leaves.
    property real entrance: 0
    // Where the pager stands, in pages.
    property real pagerPosition: 0

    objectName: "newSessionWizard"

    // Whether the keyboard is in a field that takes text (Backspace edits there).
    function editingText() {
        const item = Window.activeFocusItem
        return item !== null && item.cursorPosition !== undefined && !item.readOnly
    }

    NewSessionWizardController {
        id: controller
        updateGate: gate
        onSnackBarRequested: (text, ms) => Feedback.showSnackBar(page, text, ms)
        onDuplicateDialogRequested: duplicateDialog.open()
        onLeaveRequested: {
            entranceAnimation.stop()
            leaveAnimation.start()
        }
    }
    UpdateGateController {
        id: gate
    }
    Connections {
        target: page.model
        function onPagerMoveRequested(target, durationMs) {
            pagerAnimation.stop()
            pagerAnimation.to = target
            pagerAnimation.duration = durationMs
            pagerAnimation.start()
        }
        function onInputFocusRequested(list) {
            durationStep.focusInput(list)
        }
    }

    Component.onCompleted: entranceAnimation.start()
    Component.onDestruction: controller.pageClosed()

    NumberAnimation {
        id: entranceAnimation
        target: page
        property: "entrance"
        from: 0
        to: 1
        duration: 500
        easing.type: Easing.BezierSpline
        easing.bezierCurve: Motion.easeOutCubic
    }
    NumberAnimation {
        id: leaveAnimation
        target: page
        property: "entrance"
        to: 0
        duration: 500
        easing.type: Easing.BezierSpline
        easing.bezierCurve: Motion.easeOutCubic
    }
    NumberAnimation {
        id: pagerAnimation
        target: page
        property: "pagerPosition"
        easing.type: Easing.BezierSpline
        easing.bezierCurve: Motion.easeOutCubic
    }

    // The back request. Only while the page is the one on screen and no dialog
    // of its own is open (the dialog takes Esc itself).
    readonly property bool takesBackKeys: !duplicateDialog.visible && !model.leaving
        && (page.StackView.view === null || page.StackView.status === StackView.Active)
    Shortcut {
        sequences: ["Esc", "Alt+Left", "Back"]
        enabled: page.takesBackKeys
        onActivated: controller.back()
    }
    Shortcut {
        sequence: "Backspace"
        enabled: page.takesBackKeys && !page.editingText()
        onActivated: controller.back()
    }

    Rectangle {
        anchors.fill: parent
        color: page.colors.background
    }

    HeaderBar {
        id: header
        width: parent.width
        title: qsTr("New Focus Session")
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // The backdrop: the orb, filtered with the strengths 3 × and 10 × the
        // entrance (a softening blur across and down, by drawing it at a
        // smaller size and scaling it up), under a veil of the page colour.
        Item {
            id: backdrop
            readonly property real progress: Math.max(0, Math.min(1, page.entrance))
            anchors.fill: parent
            clip: true

            Item {
                id: orbLayer
                anchors.fill: parent
                layer.enabled: backdrop.progress > 0
                layer.smooth: true
                layer.textureSize: Qt.size(Math.max(1, Math.round(width / (1 + 3 * backdrop.progress))),
                                           Math.max(1, Math.round(height / (1 + 10 * backdrop.progress))))

                OrbIllustration {
                    objectName: "wizardOrb"
                    width: 320
                    height: 320
                    anchors.centerIn: parent
                    // Scaled to cover the page.
                    scale: Math.max(parent.width, parent.height) / 320
                    dark: Theme.isDarkMode
                    accent: page.colors.accent
                }
            }
            Rectangle {
                anchors.fill: parent
                color: page.colors.background
                opacity: 0.7 * backdrop.progress
            }
        }

        // The content fades in with the entrance.
        Column {
            id: content
            anchors.fill: parent
            opacity: page.entrance

            NewSessionStepper {
                id: stepper
                objectName: "wizardStepper"
                width: parent.width
                step: page.model.step
            }

            Item {
                id: pager
                objectName: "wizardPager"
                width: parent.width
                height: content.height - stepper.height - navigation.height
                clip: true

                // Each page in its own place: a Row would close the gap of a hidden one.
                Item {
                    x: -page.pagerPosition * pager.width
                    width: 3 * pager.width
                    height: pager.height

                    ActivityStep {
                        id: activityStep
                        objectName: "activityStep"
                        readonly property int pageIndex: 0
                        model: page.model
                        x: pageIndex * pager.width
                        width: pager.width
                        height: pager.height
                        visible: Math.abs(page.pagerPosition - pageIndex) < 1
                        enabled: page.model.step === pageIndex
                    }
                    DurationStep {
                        id: durationStep
                        objectName: "durationStep"
                        readonly property int pageIndex: 1
                        model: page.model
                        x: pageIndex * pager.width
                        width: pager.width
                        height: pager.height
                        visible: Math.abs(page.pagerPosition - pageIndex) < 1
                        enabled: page.model.step === pageIndex
                    }
                    ReviewStep {
                        id: reviewStep
                        objectName: "reviewStep"
                        readonly property int pageIndex: 2
                        model: page.model
                        x: pageIndex * pager.width
                        width: pager.width
                        height: pager.height
                        visible: Math.abs(page.pagerPosition - pageIndex) < 1
                        enabled: page.model.step === pageIndex
                    }
                }
            }

            WizardNavigationBar {
                id: navigation
                objectName: "wizardNavigation"
                width: parent.width
                step: page.model.step
                creating: page.model.creating
                canGoForward: controller.canGoForward
                forwardLabel: controller.forwardLabel
                onBackRequested: controller.back()
                onForwardRequested: controller.forward()
            }
        }
    }

    DuplicateTemplateDialog {
        id: duplicateDialog
        returnFocus: page
        onClosedWith: toHistory => controller.duplicateDialogClosed(toHistory)
    }
}
