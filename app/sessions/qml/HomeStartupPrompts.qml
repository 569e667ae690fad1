import QtQuick
import Tarnwick.Sessions

// The home page's start-up checks with their dialogs: place one on the home
// page, bind `routeArguments` to the page's, and call run() once when the
// page is set up. It shows the update-finalisation dialog, the saving notice
// and the rating dialog as the checks ask for them, over the whole window.
Item {
    id: prompts

    property var routeArguments: ({})
    readonly property alias checks: checks
    property var shown: null

    function run() { checks.run() }

    HomeStartupChecks {
        id: checks
        objectName: "homeStartupChecks"
        routeArguments: prompts.routeArguments
        onDialogChanged: prompts.follow()
    }

    // Opens the dialog the checks ask for; closes the one they no longer do.
    function follow() {
        if (shown !== null && shown.opened)
            shown.close()
        shown = null
        let component = null
        let properties = {}
        if (checks.dialog === HomeStartupChecks.FinalizingUpdate)
            component = finalizing
        else if (checks.dialog === HomeStartupChecks.SavingSession)
            component = saving
        else if (checks.dialog === HomeStartupChecks.SessionRating) {
            component = rating
            properties = { title: checks.ratingTitle, sessionId: checks.ratingSessionId }
        }
        if (component === null)
            return
        const dialog = component.createObject(prompts, properties)
        dialog.closed.connect(checks.dialogClosed)
        shown = dialog
        dialog.open()
    }

    Component { id: finalizing; FinalizingUpdateDialog {} }
    Component { id: saving; SavingSessionDialog {} }
    Component { id: rating; SessionEndedDialog {} }
}
