import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation

// The root of the user interface: the page background and the route stack.
// The routes, their titles and screens come from the feature modules; every
// pushed route goes back with Esc, Alt+Left, the Back key, or Backspace
// outside a text field, except a modal route, which fades in and stays until
// code navigates away.
Item {
    id: root

    property var screenComponents: ({})

    function pageProperties(name, args) {
        return { routeName: name, routeArguments: args || {}, title: RootScope.routeTitle(name) }
    }

    // The route's screen, made once per route.
    function componentFor(name) {
        if (!screenComponents[name])
            screenComponents[name] = Qt.createComponent(RootScope.screenUrl(name))
        const component = screenComponents[name]
        if (component.status !== Component.Ready)
            console.warn("Screen of " + name + " not loaded: " + component.errorString())
        return component
    }

    function push(name, args, operation) {
        return stack.push(componentFor(name), pageProperties(name, args), operation)
    }

    // Whether the keyboard is in a field that takes text (Backspace edits there).
    function editingText() {
        const item = Window.activeFocusItem
        return item !== null && item.cursorPosition !== undefined && !item.readOnly
    }

    // A screen with unsaved work may take the back request itself: its
    // `interceptBack()` answers true when it did (it asks, then leaves or not).
    function back() {
        if (!RootScope.navigator.canGoBack)
            return
        const page = stack.currentItem
        if (page && typeof page.interceptBack === "function" && page.interceptBack())
            return
        RootScope.navigator.pop()
    }

    // The screen below a modal route stays put while the route fades in over it.
    readonly property Transition modalEnter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
    }
    readonly property Transition modalExit: Transition {
        PauseAnimation { duration: 200 }
    }
    property Transition styleEnter: null
    property Transition styleExit: null

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    StackView {
        id: stack
        objectName: "routeStack"
        anchors.fill: parent
        focus: true

        // The new screen takes the keyboard (its own first control).
        onCurrentItemChanged: if (currentItem) currentItem.forceActiveFocus()

        Component.onCompleted: {
            root.styleEnter = pushEnter
            root.styleExit = pushExit
            const names = RootScope.navigator.routeNames
            for (let i = 0; i < names.length; ++i)
                root.push(names[i], {}, StackView.Immediate)
        }
    }

    // Shortcuts outside an open dialog are blocked by it, so Esc there closes the
    // dialog. Named keys, not StandardKey.Back: that also holds Alt+Left, and a
    // sequence bound twice is ambiguous and fires for neither.
    Shortcut {
        sequences: ["Esc", "Alt+Left", "Back"]
        enabled: RootScope.navigator.canGoBack
        onActivated: root.back()
    }
    Shortcut {
        sequence: "Backspace"
        enabled: RootScope.navigator.canGoBack && !root.editingText()
        onActivated: root.back()
    }

    Connections {
        target: RootScope.navigator
        function onOperation(op, name, args) {
            const props = root.pageProperties(name, args)
            const component = root.componentFor(name)
            if (op === AppNavigator.Push) {
                const modal = RootScope.routeIsModal(name)
                stack.pushEnter = modal ? root.modalEnter : root.styleEnter
                stack.pushExit = modal ? root.modalExit : root.styleExit
                stack.push(component, props)
            }
            else if (op === AppNavigator.Replace)
                stack.replace(stack.currentItem, component, props)
            else if (op === AppNavigator.ResetTo)
                stack.replace(null, component, props)
            else if (op === AppNavigator.PushAboveFirst) {
                // Replacing down to the second item keeps the first in place.
                if (stack.depth > 1)
                    stack.replace(stack.get(1), component, props)
                else
                    stack.push(component, props)
            }
            else if (op === AppNavigator.Pop)
                stack.pop()
        }
    }

    DatabaseErrorBanner {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        message: RootScope.databaseError
    }
}
