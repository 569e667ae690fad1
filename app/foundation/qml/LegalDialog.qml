import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// "Legal & Licenses": the terms of service, the privacy policy and the
// licences of everything the application is built from, in three tabs.
// Tab runs from the close button through the tabs to "Done"; Esc closes.
DialogFrame {
    id: dialog
    objectName: "legalDialog"

    readonly property var colors: Theme.colors
    readonly property var styles: Theme.textStyles
    readonly property var tabs: [
        { tab: LegalDialogController.Terms, label: qsTr("Terms of Service"), icon: "document" },
        { tab: LegalDialogController.Privacy, label: qsTr("Privacy Policy"), icon: "privacy" },
        { tab: LegalDialogController.Licenses, label: qsTr("3rd Party Notices"), icon: "code" }
    ]
    property alias controller: controller

    maxWidth: 720
    maxHeightRatio: 0.85

    onClosed: destroy()
    Component.onCompleted: controller.open()

    LegalDialogController {
        id: controller
        onChanged: if (tab !== pages.shown) pages.switchTo(tab, direction)
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Header
        Item {
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 20 + 16

            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.leftMargin: 22
                anchors.topMargin: 20
                anchors.rightMargin: 14
                anchors.bottomMargin: 16
                spacing: 0

                AccentBox {
                    implicitWidth: 38
                    implicitHeight: 38
                    radius: 10
                    Icon {
                        anchors.centerIn: parent
                        name: "legal"
                        size: 18
                        color: dialog.colors.background
                    }
                }
                Item { implicitWidth: 14 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: qsTr("Legal & Licenses")
                        font: dialog.styles.title.font
                        color: dialog.styles.title.color
                        elide: Text.ElideRight
                    }
                    Text {
                        Layout.fillWidth: true
                        text: qsTr("Documents and acknowledgements")
                        font: dialog.styles.captionMuted.font
                        color: dialog.styles.captionMuted.color
                        elide: Text.ElideRight
                    }
                }
                // LegalCloseButton
                IconButton {
                    objectName: "legalCloseButton"
                    iconName: "close"
                    hint: qsTr("Close")
                    onActivated: dialog.close()
                }
            }
        }

        // LegalTabBar
        Rectangle {
            id: tabBar
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 16
            implicitHeight: 38
            radius: 12
            color: dialog.colors.surface
            border.width: 1
            border.color: dialog.colors.border

            readonly property real third: (width - 8) / 3

            AccentBox {
                id: indicator
                y: 4
                x: 4 + tabBar.third * controller.tab
                width: tabBar.third
                height: tabBar.height - 8
                radius: 10
                Behavior on x {
                    NumberAnimation { duration: Motion.glide; easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutExpo }
                }
            }

            Row {
                x: 4
                y: 4
                Repeater {
                    model: dialog.tabs
                    // LegalTabItem
                    T.AbstractButton {
                        id: tabItem
                        objectName: "legalTab" + index
                        required property var modelData
                        required property int index
                        readonly property bool selected: controller.tab === modelData.tab
                        width: tabBar.third
                        height: tabBar.height - 8
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        readonly property color tint: selected ? dialog.colors.background
                                                    : hovered ? dialog.colors.textPrimary
                                                    : dialog.colors.textMuted
                        onClicked: controller.select(modelData.tab)
                        Keys.onReturnPressed: controller.select(modelData.tab)
                        Keys.onEnterPressed: controller.select(modelData.tab)
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            width: Math.min(implicitWidth, tabItem.width - 16)
                            Icon {
                                id: tabIcon
                                anchors.verticalCenter: parent.verticalCenter
                                name: tabItem.modelData.icon
                                size: 14
                                color: tabItem.tint
                                Behavior on color { ColorAnimation { duration: Motion.fast } }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, tabItem.width - 16 - tabIcon.width - 8)
                                text: tabItem.modelData.label
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.family: dialog.styles.buttonSmall.family
                                font.pixelSize: dialog.styles.buttonSmall.pixelSize
                                font.letterSpacing: dialog.styles.buttonSmall.letterSpacing
                                font.weight: tabItem.selected ? 600 : 500
                                color: tabItem.tint
                                Behavior on color { ColorAnimation { duration: Motion.fast } }
                            }
                        }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        FocusRing { controlRadius: 10; shown: tabItem.visualFocus }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: dialog.colors.border
        }

        // The page area: the three pages in one stack, switched by PageSwitchTransition.
        Item {
            id: pages
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            property int shown: LegalDialogController.Terms
            property int leaving: -1

            function page(i) { return [termsPage, privacyPage, licencesPage][i] }

            function switchTo(tab, direction) {
                transition.stop()
                for (let i = 0; i < 3; ++i) {
                    const p = page(i)
                    p.x = 0; p.scale = 1; p.opacity = i === tab ? 1 : 0
                }
                leaving = shown
                shown = tab
                const incoming = page(tab)
                const outgoing = page(leaving)
                inSlide.target = incoming; inScale.target = incoming; inFade.target = incoming; inHold.target = incoming
                outSlide.target = outgoing; outFade.target = outgoing
                inSlide.from = 30 * direction
                outSlide.to = -30 * direction
                incoming.opacity = 0
                outgoing.opacity = 1
                transition.start()
            }

            ParallelAnimation {
                id: transition
                NumberAnimation {
                    id: inSlide; property: "x"; to: 0; duration: Motion.glide
                    easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutExpo
                }
                NumberAnimation {
                    id: inScale; property: "scale"; from: 0.975; to: 1; duration: Motion.glide
                    easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutExpo
                }
                SequentialAnimation {
                    PropertyAction { id: inHold; property: "opacity"; value: 0 }
                    PauseAnimation { duration: 105 }
                    NumberAnimation {
                        id: inFade; property: "opacity"; from: 0; to: 1; duration: 245
                        easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOut
                    }
                }
                NumberAnimation {
                    id: outSlide; property: "x"; from: 0; duration: 280
                    easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeOutExpo
                }
                NumberAnimation {
                    id: outFade; property: "opacity"; from: 1; to: 0; duration: 154
                    easing.type: Easing.BezierSpline; easing.bezierCurve: Motion.easeIn
                }
                onFinished: pages.leaving = -1
            }

            DocumentPage {
                id: termsPage
                objectName: "termsPage"
                phase: controller.termsPhase
                markdown: controller.termsText
                opacity: 1
            }
            DocumentPage {
                id: privacyPage
                objectName: "privacyPage"
                phase: controller.privacyPhase
                markdown: controller.privacyText
                opacity: 0
            }
            // LicencesPage
            Item {
                id: licencesPage
                objectName: "licencesPage"
                width: pages.width
                height: pages.height
                opacity: 0
                visible: opacity > 0
                transformOrigin: Item.TopLeft

                LoadingView {
                    anchors.fill: parent
                    compact: true
                    visible: controller.licencesPhase === LegalDialogController.Loading
                }
                MessageView {
                    visible: controller.licencesPhase === LegalDialogController.Failed
                    message: qsTr("We could not load license information.")
                }
                MessageView {
                    visible: controller.licencesPhase === LegalDialogController.Empty
                    message: qsTr("No license information is available.")
                }
                // DocumentBlockList
                ListView {
                    id: licenceList
                    objectName: "licenceList"
                    anchors.fill: parent
                    visible: controller.licencesPhase === LegalDialogController.Ready
                    model: controller.licenceEntries
                    cacheBuffer: 800
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    header: Item { width: 1; height: 22 }
                    footer: Item { width: 1; height: 28 }
                    onContentYChanged: edges.track()
                    onContentHeightChanged: edges.track()
                    onHeightChanged: edges.track()
                    Component.onCompleted: Qt.callLater(edges.track)

                    // LicenseEntryView
                    delegate: Column {
                        id: entry
                        required property var modelData
                        required property int index
                        readonly property bool last: index === licenceList.count - 1
                        x: 28
                        width: licenceList.width - 56
                        topPadding: index === 0 ? 0 : 28
                        spacing: 12

                        Row {
                            width: parent.width
                            spacing: 12
                            Rectangle {
                                y: 4
                                width: 3
                                height: 14
                                radius: 2
                                color: dialog.colors.accent
                            }
                            Text {
                                width: parent.width - 15
                                text: entry.modelData.packages
                                wrapMode: Text.Wrap
                                font.family: dialog.styles.bodySmall.family
                                font.pixelSize: dialog.styles.bodySmall.pixelSize
                                font.weight: 600
                                lineHeight: 1.5
                                color: dialog.colors.textPrimary
                            }
                        }
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            text: entry.modelData.text.length > 0 ? entry.modelData.text
                                                                  : qsTr("No license text was provided.")
                            font.family: "monospace"
                            // 11.5 px; pixel sizes are whole numbers.
                            font.pointSize: 11.5 * 0.75
                            lineHeight: 1.6
                            color: dialog.colors.textSecondary
                        }
                        Item { visible: !entry.last; width: 1; height: 0 }
                        Rectangle {
                            visible: !entry.last
                            width: parent.width
                            height: 1
                            color: dialog.colors.border
                            opacity: 0.6
                        }
                    }
                }
                EdgeFades {
                    id: edges
                    view: licenceList
                    enabled: licenceList.visible
                }
            }
        }

        // LegalDialogFooter
        Item {
            Layout.fillWidth: true
            implicitHeight: footerRow.implicitHeight + 12 + 14

            Rectangle {
                width: parent.width
                height: 1
                color: dialog.colors.border
            }
            RowLayout {
                id: footerRow
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.topMargin: 12
                anchors.rightMargin: 18
                anchors.bottomMargin: 14
                spacing: 0

                Icon { name: "info"; size: 12; color: dialog.colors.textMuted }
                Item { implicitWidth: 6 }
                Text {
                    text: "Tarnwick"
                    font: dialog.styles.captionMuted.font
                    color: dialog.styles.captionMuted.color
                }
                Item { Layout.fillWidth: true }
                PrimaryButton {
                    objectName: "legalDoneButton"
                    text: qsTr("Done")
                    font: dialog.styles.button.font
                    onActivated: dialog.close()
                }
            }
        }
    }

    // LegalMessageView
    component MessageView: Item {
        id: messageView
        property string message
        anchors.fill: parent
        Column {
            anchors.centerIn: parent
            width: parent.width - 80
            spacing: 12
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "errorOutline"
                size: 28
                color: dialog.colors.textMuted
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: messageView.message
                font: dialog.styles.body.font
                color: dialog.colors.textMuted
            }
        }
    }

    // LegalDocumentPage
    component DocumentPage: Item {
        id: docPage
        property int phase
        property string markdown
        width: pages.width
        height: pages.height
        visible: opacity > 0
        transformOrigin: Item.TopLeft

        LoadingView {
            anchors.fill: parent
            compact: true
            visible: docPage.phase === LegalDialogController.Loading
        }
        MessageView {
            visible: docPage.phase === LegalDialogController.Failed
            message: qsTr("We could not open this document right now.")
        }
        // DocumentBlockView
        Flickable {
            id: flick
            anchors.fill: parent
            visible: docPage.phase === LegalDialogController.Ready
            contentWidth: width
            contentHeight: docText.height + 22 + 28
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Component.onCompleted: Qt.callLater(docEdges.track)
            onContentYChanged: docEdges.track()
            onContentHeightChanged: docEdges.track()
            onHeightChanged: docEdges.track()

            TextEdit {
                id: docText
                x: 28
                y: 22
                width: flick.width - 56
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.RichText
                // List bullets take the default text colour.
                color: dialog.colors.textSecondary
                text: docPage.phase === LegalDialogController.Ready
                      ? DocumentStyler.html(docPage.markdown, Theme.colors, Theme.textStyles) : ""
                selectionColor: dialog.colors.accentSoft
                selectedTextColor: dialog.colors.textPrimary
                onLinkActivated: (link) => Qt.openUrlExternally(link)
                HoverHandler {
                    enabled: docText.hoveredLink.length > 0
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
        EdgeFades {
            id: docEdges
            view: flick
            enabled: flick.visible
        }
    }

    // The two EdgeFade bands of a scrolling page, following its ScrollEdges.
    component EdgeFades: Item {
        id: fades
        property Flickable view
        anchors.fill: parent

        function track() {
            if (!view)
                return
            const laidOut = enabled && view.width > 0 && view.height > 0
            edgeState.update(laidOut, view.contentY - view.originY,
                             Math.max(0, view.contentHeight - view.height))
        }
        onEnabledChanged: Qt.callLater(track)

        ScrollEdges { id: edgeState }

        Rectangle {
            objectName: "topFade"
            width: parent.width
            height: 24
            opacity: edgeState.topFade ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
            gradient: Gradient {
                GradientStop { position: 0; color: dialog.colors.surfaceRaised }
                GradientStop { position: 1; color: Qt.rgba(dialog.colors.surfaceRaised.r, dialog.colors.surfaceRaised.g, dialog.colors.surfaceRaised.b, 0) }
            }
        }
        Rectangle {
            objectName: "bottomFade"
            anchors.bottom: parent.bottom
            width: parent.width
            height: 36
            opacity: edgeState.bottomFade ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(dialog.colors.surfaceRaised.r, dialog.colors.surfaceRaised.g, dialog.colors.surfaceRaised.b, 0) }
                GradientStop { position: 1; color: dialog.colors.surfaceRaised }
            }
        }
    }
}
