#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QQmlEngine;

namespace twk::host {

class BrowserArea;
class HostAreas;
class UpdateArea;

// The host's application delegate: creates the areas that answer App's
// requests and opens the two channels when launching has finished.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static inline const QString kNetworkExtensionIdentifier = QStringLiteral("com.brackwell.tarnwick.redirector");

    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // Closing the main window ends the application.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    void applicationDidFinishLaunching(QQmlEngine *engine);

    // The agent's capture socket: <daemon home>/twk-agent.sock, by the daemon's rule.
    static QString captureSocketPath();

    BrowserArea &browserArea();
    UpdateArea &updateArea() { return *updates_; }

private:
    QString twkSocketPath_;
    std::shared_ptr<HostAreas> areas_; // behind the extensions channel
    std::shared_ptr<UpdateArea> updates_; // behind the updater channel
    bool channelsOpen_ = false;
};

} // namespace twk::host
