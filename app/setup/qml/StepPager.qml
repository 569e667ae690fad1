import QtQuick
import Tarnwick.Foundation
import Tarnwick.Look
import Tarnwick.Setup

// A short run of pages shown one at a time, the neighbours peeking in at the
// sides: dots above, previous and next arrows, a close button, the arrow keys
// and Esc. `canAdvance(index)` can hold the pager on a page that is not done
// yet; moving back is always allowed. An owner moves it through `handle`.
FocusScope {
    id: pager

    property list<Component> pages
    property var canAdvance: null
    property bool edgeFade: false
    property StepPagerHandle handle: null
    // What the faded edges blend into: the fill behind the pager.
    property color fadeColor: Theme.colors.surfaceRaised
    readonly property int currentIndex: rules.currentIndex
    readonly property int count: pages.length

    signal closeRequested()

    function goToPage(index) {
        rules.goToPage(index)
    }

    focus: true
    Component.onCompleted: forceActiveFocus()

    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Right:
        case Qt.Key_Down:
            pager.goToPage(pager.currentIndex + 1)
            break
        case Qt.Key_Left:
        case Qt.Key_Up:
            pager.goToPage(pager.currentIndex - 1)
            break
        case Qt.Key_Escape:
            pager.closeRequested()
            break
        default:
            return
        }
        event.accepted = true
    }

    StepPagerState {
        id: rules
        count: pager.count
        canAdvance: pager.canAdvance
        handle: pager.handle
        onMoveRequested: (index) => view.animateTo(index)
    }

    Row {
        id: dots
        objectName: "stepPagerDots"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 20
        spacing: 8

        Repeater {
            model: pager.count
            StepPagerDot {
                required property int index
                objectName: "stepPagerDot" + index
                active: index === pager.currentIndex
                onClicked: pager.goToPage(index)
            }
        }
    }

    ListView {
        id: view
        objectName: "stepPagerView"

        readonly property real pageWidth: width * 0.86
        readonly property real sideInset: (width - pageWidth) / 2
        // The view's position in pages; the current page until it is laid out.
        readonly property real position: pageWidth > 0 ? (contentX + sideInset) / pageWidth : pager.currentIndex
        property real swipeStart: 0

        function contentXOf(index) {
            return index * pageWidth - sideInset
        }
        function animateTo(index) {
            settleMove.stop()
            settleMove.page = index
            settleMove.to = contentXOf(index)
            settleMove.start()
        }
        // A swipe moves one page at most, the way it was dragged.
        function settle() {
            const delta = contentX - swipeStart
            const step = Math.abs(delta) < Math.min(48, pageWidth / 10) ? 0 : delta > 0 ? 1 : -1
            animateTo(Math.max(0, Math.min(pager.count - 1, pager.currentIndex + step)))
        }

        anchors.top: dots.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: parent.width
        orientation: ListView.Horizontal
        leftMargin: sideInset
        rightMargin: sideInset
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        interactive: pager.count > 1
        model: pager.count
        clip: true

        onWidthChanged: if (!settleMove.running) contentX = contentXOf(pager.currentIndex)
        onMovementStarted: {
            settleMove.stop()
            swipeStart = contentX
        }
        onFlickStarted: {
            cancelFlick()
            settle()
        }
        onMovementEnded: if (!settleMove.running) settle()

        NumberAnimation {
            id: settleMove
            objectName: "stepPagerMove"
            property int page: 0
            target: view
            property: "contentX"
            duration: 200
            easing.type: Easing.OutCubic
            onFinished: rules.reportPage(page)
        }

        delegate: VideoPauseScope {
            id: slot
            required property int index
            readonly property real distance: rules.distance(view.position, index)
            readonly property bool centred: distance < 0.5

            objectName: "stepPagerPage" + index
            width: view.pageWidth
            height: view.height
            active: centred
            scale: rules.scaleAt(distance)
            opacity: rules.opacityAt(distance, pager.edgeFade)

            Loader {
                anchors.fill: parent
                // A page's controls may take the keyboard.
                focus: true
                sourceComponent: pager.pages[slot.index]
            }
            // A page beside the centred one is one target: a tap brings it in.
            MouseArea {
                anchors.fill: parent
                enabled: !slot.centred
                cursorShape: Qt.PointingHandCursor
                onClicked: pager.goToPage(slot.index)
            }
        }
    }

    Repeater {
        model: pager.edgeFade ? 2 : 0
        Rectangle {
            required property int index
            readonly property bool trailing: index === 1
            x: trailing ? view.width * 0.91 : 0
            y: view.y
            width: view.width * 0.09
            height: view.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: trailing ? "transparent" : pager.fadeColor }
                GradientStop { position: 1; color: trailing ? pager.fadeColor : "transparent" }
            }
        }
    }

    StepPagerArrowButton {
        objectName: "stepPagerPrevious"
        next: false
        visible: pager.currentIndex > 0
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        onClicked: pager.goToPage(pager.currentIndex - 1)
    }
    StepPagerArrowButton {
        objectName: "stepPagerNext"
        next: true
        visible: pager.currentIndex < pager.count - 1
        enabled: rules.allows(pager.canAdvance, pager.currentIndex)
        x: parent.width - width - 12
        anchors.verticalCenter: parent.verticalCenter
        onClicked: pager.goToPage(pager.currentIndex + 1)
    }
    RoundIconButton {
        objectName: "stepPagerClose"
        x: parent.width - width - 16
        y: 16
        size: 36
        iconSize: 16
        icon: "close"
        toolTip: qsTr("Close")
        onClicked: pager.closeRequested()
    }
}
