SettingsClip {
    withApp: false
    step: "1.5"; heading: "Network filter"; button: "Open Settings"
    doneStatus: "Enabled"
    pane: "Network"; rowLabel: "Tarnwick traffic filter"; rowDetail: "Off"; rowDetailOn: "On"
}
