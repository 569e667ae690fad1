import QtQuick
import QtQuick.Dialogs
import QtQuick.Window
import Tarnwick.Setup

// Saves the daemon's root certificate where the user picks: fetch, save
// dialog, write. Busy until written, cancelled or failed; a failure is
// logged under `logName` and shown as `errorText`. Nothing to see itself.
Item {
    id: saver

    property string logName
    readonly property bool busy: controller.busy
    readonly property string errorText: controller.errorText

    function save() { controller.save() }

    visible: false

    CertificateSaveController {
        id: controller
        logName: saver.logName
        onLocationWanted: saveDialog.open()
    }

    FileDialog {
        id: saveDialog
        objectName: "certificateSaveDialog"
        // Found once at creation otherwise, before a page's saver is in a window.
        parentWindow: saver.Window.window
        title: qsTr("Save certificate")
        fileMode: FileDialog.SaveFile
        nameFilters: controller.nameFilters
        defaultSuffix: "pem"
        currentFolder: controller.suggestedFolder
        selectedFile: controller.suggestedFile
        onAccepted: controller.locationChosen(selectedFile)
        onRejected: controller.locationCancelled()
    }
}
