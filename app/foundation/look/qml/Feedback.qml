pragma Singleton
import QtQuick

// Shared feedback entry points.
QtObject {
    id: feedback

    readonly property string closedEarlyMessage: "Blocking operation dialog closed before completion."

    // Made on first use: a compile-time reference to the dialog would make
    // every file that imports this module depend on it.
    property Component _dialog: null
    property Component _snackBar: null
    // The one snack bar on screen; a new one takes its place.
    property Item currentSnackBar: null

    // Shows `message` in a snack bar at the bottom of the window that holds
    // `context` for `durationMs` (4 s unless given), over every screen, so it
    // stays when the screen that asked for it goes. Returns the snack bar.
    function showSnackBar(context, message, durationMs) {
        if (!context)
            return null
        let top = context
        while (top.parent)
            top = top.parent
        if (!feedback._snackBar)
            feedback._snackBar = Qt.createComponent(Qt.resolvedUrl("SnackBar.qml"))
        if (feedback.currentSnackBar)
            feedback.currentSnackBar.destroy()
        const bar = feedback._snackBar.createObject(top, {
            message: message,
            duration: durationMs > 0 ? durationMs : 4000,
            z: 1000
        })
        if (!bar)
            return null
        bar.anchors.fill = top
        bar.dismissed.connect(function() {
            if (feedback.currentSnackBar === bar)
                feedback.currentSnackBar = null
            bar.destroy()
        })
        feedback.currentSnackBar = bar
        bar.show()
        return bar
    }

    // Shows the blocking dialog titled "Saving changes" over `context` (an
    // item of the window), runs `operation` in it and settles with its value,
    // or rejects with the very error the operation threw. `palette` and
    // `dark` are optional; without them the dialog follows the theme.
    function runWithBlockingDialog(context, message, operation, palette, dark) {
        return new Promise(function(resolve, reject) {
            const p = palette || {}
            if (!feedback._dialog)
                feedback._dialog = Qt.createComponent(Qt.resolvedUrl("BlockingOperationDialog.qml"))
            const properties = { title: "Saving changes", message: message, operation: operation }
            if (dark !== undefined)
                properties.dark = dark
            // Roles left out keep the theme's colours.
            for (const role of ["surfaceRaised", "border", "accent", "textPrimary", "barrier"]) {
                if (p[role] !== undefined)
                    properties[role] = p[role]
            }
            const dialog = feedback._dialog.createObject(context, properties)
            if (!dialog) {
                reject(new Error(feedback.closedEarlyMessage))
                return
            }
            let settled = false
            dialog.completed.connect(function(outcome) {
                settled = true
                if (outcome.failed)
                    reject(outcome.error)
                else
                    resolve(outcome.value)
            })
            dialog.closed.connect(function() {
                if (!settled) {
                    settled = true
                    reject(new Error(feedback.closedEarlyMessage))
                }
                dialog.destroy()
            })
            dialog.open()
        })
    }
}
