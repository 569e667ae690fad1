AuthClip {
    step: "03"; heading: "Certificate authority"; button: "Install"
    doneStatus: "Trusted"
    prompts: ["Authentication is needed to install the Tarnwick certificate.",
              "Authentication is needed to trust the Tarnwick certificate."]
}
