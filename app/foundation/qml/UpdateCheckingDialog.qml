import QtQuick
import QtQuick.Templates as T
import Tarnwick.Foundation
import Tarnwick.Look

// The update gate's wait: a spinner over the barrier. Neither a click on the
// barrier nor Esc closes it; the gate does.
T.Popup {
    id: dialog
    objectName: "updateCheckingDialog"

    modal: true
    dim: true
    closePolicy: T.Popup.NoAutoClose
    anchors.centerIn: T.Overlay.overlay
    padding: 0
    implicitWidth: contentItem.implicitWidth
    implicitHeight: contentItem.implicitHeight
    background: null

    T.Overlay.modal: Rectangle { color: Theme.colors.barrier }

    contentItem: ProgressSpinner {
        implicitWidth: 48
        implicitHeight: 48
        strokeWidth: 3
        accent: Theme.colors.accent
        track: "transparent"
    }
}
