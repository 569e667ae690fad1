import QtQuick
import QtQuick.Controls

// Stand-in until the import guide lands: an empty modal popup.
Popup {
    objectName: "firefoxImportGuideDialog"
    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: 200
    height: 120
}
