import QtQuick
import QtQuick.Controls
import Tarnwick.Foundation

// The root of the user interface: the page background and the route stack.
Item {
    id: root

    readonly property var routeTitles: ({
        "/login": qsTr("Sign in"),
        "/register": qsTr("Create account"),
        "/main": qsTr("Home")
    })

    property var screenComponents: ({})

    function pageProperties(name, args) {
        return { routeName: name, routeArguments: args || {}, title: routeTitles[name] || name }
    }

    // A registered screen for the route, else the placeholder page.
    function componentFor(name) {
        const url = RootScope.screenUrl(name)
        if (url.toString() === "")
            return placeholderPage
        if (!screenComponents[name])
            screenComponents[name] = Qt.createComponent(url)
        const component = screenComponents[name]
        if (component.status === Component.Ready)
            return component
        console.warn("Screen of " + name + " not loaded: " + component.errorString())
        return placeholderPage
    }

    function push(name, args, operation) {
        return stack.push(componentFor(name), pageProperties(name, args), operation)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Component {
        id: placeholderPage
        PlaceholderPage {}
    }

    StackView {
        id: stack
        anchors.fill: parent

        Component.onCompleted: {
            const names = RootScope.navigator.routeNames
            for (let i = 0; i < names.length; ++i)
                root.push(names[i], {}, StackView.Immediate)
        }
    }

    Connections {
        target: RootScope.navigator
        function onOperation(op, name, args) {
            const props = root.pageProperties(name, args)
            const component = root.componentFor(name)
            if (op === AppNavigator.Push)
                stack.push(component, props)
            else if (op === AppNavigator.Replace)
                stack.replace(stack.currentItem, component, props)
            else if (op === AppNavigator.ResetTo)
                stack.replace(null, component, props)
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
