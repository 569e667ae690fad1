import QtQuick
import QtQuick.Window

// Draws one scene frame by frame and saves each frame as a PNG.
// Arguments (after --): scene file, output pattern ("dir/frame-%1.png"),
// frame count, width, height. A single frame draws the scene at t = 1.
Window {
    id: win

    readonly property var args: Qt.application.arguments.slice(Qt.application.arguments.indexOf("--") + 1)
    readonly property int frames: parseInt(args[2])
    property int frame: 0

    width: parseInt(args[3])
    height: parseInt(args[4])
    visible: true
    color: "white"

    Loader {
        id: scene
        anchors.fill: parent
        source: Qt.resolvedUrl(win.args[0])
        onLoaded: tick.start()
    }

    function pad(n) { return ("0000" + n).slice(-4) }

    Timer {
        id: tick
        interval: 30
        onTriggered: {
            scene.item.t = win.frames > 1 ? win.frame / (win.frames - 1) : 1
            // Give the scene graph a frame to catch up before grabbing.
            grab.start()
        }
    }
    Timer {
        id: grab
        interval: 30
        onTriggered: scene.grabToImage(function (result) {
            result.saveToFile(win.args[1].replace("%1", win.pad(win.frame)))
            win.frame += 1
            if (win.frame >= win.frames)
                Qt.quit()
            else
                tick.start()
        })
    }
}
