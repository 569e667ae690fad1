SettingsClip {
    step: "01"; heading: "Network filter"; button: "Enable"
    doneStatus: "Enabled"
    pane: "Network"; rowLabel: "Tarnwick traffic filter"; rowDetail: "Off"; rowDetailOn: "On"
}
