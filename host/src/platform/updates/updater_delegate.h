#pragma once

#include "platform/updates/appcast_updater.h"

#include <functional>
#include <memory>

namespace twk::host {
class UpdateArea;
}

namespace twk::host::updates {

// Receives the updater's results: answers the pending probe through its owner
// and, right before an install, leaves "setup_required" for App's next start.
class UpdaterDelegate : public UpdateObserver {
public:
    static inline const QString kAbortCode = QStringLiteral("UPDATE_ABORTED");

    explicit UpdaterDelegate(QString preferencesPath)
        : preferencesPath_(std::move(preferencesPath))
    { }

    std::weak_ptr<UpdateArea> owner;
    // Where the log lines go; standard output by default.
    std::function<void(const QString &)> log = &printLine;

    void onValidUpdateFound(const AppcastItem &item) override;
    void onNoUpdateFound(const QString &reason) override;
    void onUpdateAborted(const QString &reason) override;
    void onUpdatesOff(const QString &reason, bool firstTime) override;
    bool onUpdateWillInstall(const AppcastItem &item) override;

    static void printLine(const QString &line);

private:
    QString preferencesPath_;
};

} // namespace twk::host::updates
