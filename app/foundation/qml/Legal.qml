pragma Singleton
import QtQuick

// Opens the legal documents over a screen.
QtObject {
    id: legal

    property Component dialogComponent: Qt.createComponent("LegalDialog.qml")

    // The window's root item: the popup covers the whole window, whatever the
    // item it was opened from.
    function rootOf(item) {
        let top = item
        while (top && top.parent)
            top = top.parent
        return top
    }

    // Opens the "Legal & Licenses" dialog over `context`'s window and returns
    // it; it is destroyed when it closes, and the keyboard goes back to `context`.
    function showLegalDialog(context) {
        if (dialogComponent.status !== Component.Ready) {
            console.warn("Legal dialog not loaded: " + dialogComponent.errorString())
            return null
        }
        const dialog = dialogComponent.createObject(rootOf(context), { returnFocus: context })
        dialog.open()
        return dialog
    }
}
