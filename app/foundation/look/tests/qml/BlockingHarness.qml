import QtQuick
import Tarnwick.Look

Item {
    id: root
    width: 480
    height: 320

    property int frames: 0            // counted by the test
    property int framesAtStart: -1
    property int calls: 0
    property bool done: false
    property var value
    property var error
    property string errorText: ""
    property bool sameError: false
    property string stack: ""
    property var pendingResolve: null
    property var palette: ({})

    function reset() {
        framesAtStart = -1; calls = 0; done = false
        value = undefined; error = undefined; errorText = ""; sameError = false; stack = ""; pendingResolve = null
    }

    function settle(promise, thrown) {
        promise.then(function(v) { root.value = v; root.done = true },
                     function(e) {
                         root.error = e
                         root.errorText = String(e)
                         root.sameError = thrown !== undefined && e === thrown
                         root.stack = e && e.stack ? String(e.stack) : ""
                         root.done = true
                     })
    }

    function runValue() {
        reset()
        settle(Feedback.runWithBlockingDialog(root, "Working", function() {
            root.calls++
            root.framesAtStart = root.frames
            return 42
        }, palette))
    }

    function runThrowing() {
        reset()
        const thrown = new Error("boom")
        settle(Feedback.runWithBlockingDialog(root, "Working", function() {
            root.calls++
            throw thrown
        }, palette), thrown)
    }

    function runRejecting() {
        reset()
        const thrown = new TypeError("rejected")
        settle(Feedback.runWithBlockingDialog(root, "Working", function() {
            root.calls++
            return Promise.reject(thrown)
        }, palette), thrown)
    }

    function runPending() {
        reset()
        settle(Feedback.runWithBlockingDialog(root, "Working", function() {
            root.calls++
            return new Promise(function(resolve) { root.pendingResolve = resolve })
        }, palette))
    }
}
