AuthClip {
    step: "02"; heading: "Background service"; button: "Enable"
    doneStatus: "Running"
    prompts: ["Authentication is needed to start the Tarnwick background service."]
}
