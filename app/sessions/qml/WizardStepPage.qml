import QtQuick
import QtQuick.Controls

// One page of the step pager: a vertical scroll over content at most
// `maxContentWidth` wide, centred, with room above and below.
ScrollView {
    id: page

    property real maxContentWidth: 680
    default property alias content: column.data

    contentWidth: availableWidth
    clip: true

    // Scrolls so that `item` (inside this page) is in view, with a margin.
    function ensureVisible(item) {
        const flick = page.contentItem
        if (!flick || flick.contentY === undefined)
            return
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        const bottom = top + item.height
        if (top < flick.contentY + 16)
            flick.contentY = Math.max(0, top - 16)
        else if (bottom > flick.contentY + flick.height - 16)
            flick.contentY = Math.min(Math.max(0, flick.contentHeight - flick.height), bottom - flick.height + 16)
    }

    // The keyboard brings what it reaches into view (Tab, or an input asking for it).
    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() {
            const item = page.Window.activeFocusItem
            for (let p = item; p; p = p.parent) {
                if (p === page) {
                    page.ensureVisible(item)
                    return
                }
            }
        }
    }

    Item {
        width: page.availableWidth
        implicitHeight: column.implicitHeight + 64

        Column {
            id: column
            y: 32
            width: Math.min(page.maxContentWidth, parent.width - 48)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0
        }
    }
}
