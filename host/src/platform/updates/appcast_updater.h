#pragma once

#include "platform/updates/appcast.h"
#include "platform/updates/update_settings.h"

#include <QObject>
#include <QNetworkReply>
#include <QPointer>

#include <memory>
#include <optional>

class QNetworkAccessManager;

class QTemporaryDir;

namespace twk::host::updates {

// What the updater reports, on the main thread.
class UpdateObserver {
public:
    virtual ~UpdateObserver() = default;
    virtual void onValidUpdateFound(const AppcastItem &item) = 0;
    virtual void onNoUpdateFound(const QString &reason) = 0;
    virtual void onUpdateAborted(const QString &reason) = 0;
    // A check nobody watches while updates are not configured: said once, then taken as "no
    // update", since a build without a feed is normal, not a failure.
    virtual void onUpdatesOff(const QString &reason, bool firstTime) = 0;
    // Right before the archive is unpacked and swapped in; false stops the install.
    virtual bool onUpdateWillInstall(const AppcastItem &item) = 0;
};

// Our appcast client: fetches the feed, picks the newest newer item, downloads
// its archive and accepts it only when its Ed25519 signature verifies.
class AppcastUpdater : public QObject {
    Q_OBJECT
public:
    enum class CheckKind { UserVisible, Background, Information };
    enum class Outcome { UpdateFound, NoUpdate, Aborted };
    static constexpr qint64 kFeedLimit = 2 * 1024 * 1024;
    static constexpr qint64 kArchiveLimit = 1024LL * 1024 * 1024;

    AppcastUpdater(UpdateSettings settings, UpdateObserver *observer, QObject *parent = nullptr);
    ~AppcastUpdater() override;

    const UpdateSettings &settings() const { return settings_; }
    // A check while one runs joins it: the running one reports for both.
    void check(CheckKind kind);
    bool isChecking() const { return static_cast<bool>(reply_); }
    // The verified update of the last check, ready to install.
    const std::optional<AppcastItem> &readyUpdate() const { return ready_; }

    struct InstallResult {
        bool installed = false;
        QString message;
    };
    // Unpacks the verified archive beside the bundle and swaps it in.
    InstallResult installReadyUpdate();

signals:
    // After every check, for the update window: what a user-visible or background
    // check ended with.
    void checkFinished(twk::host::updates::AppcastUpdater::CheckKind kind,
        twk::host::updates::AppcastUpdater::Outcome outcome, const QString &message);

private:
    void onFeed();
    void onArchive();
    void finish(Outcome outcome, const QString &message);
    bool verifyArchive(const QString &path, const AppcastItem &item, QString *why) const;

    UpdateSettings settings_;
    UpdateObserver *observer_;
    QNetworkAccessManager *network_;
    QPointer<QNetworkReply> reply_;
    CheckKind kind_ = CheckKind::Information;
    std::optional<AppcastItem> candidate_;
    std::optional<AppcastItem> ready_;
    std::unique_ptr<QTemporaryDir> downloadDir_;
    QString archivePath_;
    bool offSaid_ = false;
};

// Swaps `replacement` in at `target` (atomically where the file system allows);
// the old bundle ends up at `replacement`'s path. False with a reason on failure.
bool swapDirectories(const QString &replacement, const QString &target, QString *why);

} // namespace twk::host::updates
