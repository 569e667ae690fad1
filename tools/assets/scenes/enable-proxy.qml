SettingsClip {
    step: "04"; heading: "Proxy"; button: "Activate"
    doneStatus: "Active"
    pane: "Network"; rowLabel: "Network proxy"; rowDetail: "Disabled"; rowDetailOn: "Manual: 127.0.0.1:8080"
}
