#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace twk::startup {

class PreferenceStore;

// The set-up step that runs once after an update has landed on the build named
// by "pending_setup_for_version". Lines go to `print` (standard output in the app).
struct PostUpdateSetup {
    static inline const QString kPendingKey = QStringLiteral("pending_setup_for_version");

    PreferenceStore *store = nullptr;
    QString buildNumber;
    std::chrono::milliseconds setupDelay {1000};
    std::function<void(const QString &)> print;

    // Asynchronous; `done` (optional) runs when the step has finished.
    void run(QObject *context, std::function<void()> done = {}) const;
};

void printLine(const QString &line);

} // namespace twk::startup
