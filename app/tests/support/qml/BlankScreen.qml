import QtQuick

// A screen of no controls of its own, for tests that need a route beneath
// or beside the screen they follow.
FocusScope {
    property string routeName
    property var routeArguments: ({})
    property string title
}
