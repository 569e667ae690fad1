/*
 * Runs an update check from the feed to a verified archive, and later installs that archive.
 * check() requests the feed, onFeed() picks an item and requests its archive, onArchive() verifies
 * the file, and finish() tells the observer and then emits the signal. reply_ is set while either
 * request runs, which is how a second check is recognised. ready_ is set only after its archive
 * verified and describes the file at archivePath_ inside downloadDir_, so these must change
 * together. installReadyUpdate() relies on them and blocks until it is done.
 */
#include "platform/updates/appcast_updater.h"

#include "platform/tools/qt_tool_request.h"
#include "platform/updates/ed25519.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <fcntl.h>

namespace twk::host::updates {

// The observer is not owned: it must not be null and must outlive the checks, which report through
// it.
AppcastUpdater::AppcastUpdater(UpdateSettings settings, UpdateObserver *observer, QObject *parent)
    : QObject(parent)
    , settings_(std::move(settings))
    , observer_(observer)
    , network_(new QNetworkAccessManager(this))
{ }

AppcastUpdater::~AppcastUpdater()
{
    if (reply_)
        reply_->abort();
}

void AppcastUpdater::check(CheckKind kind)
{
    // Covers the feed and the archive stage alike. finish() reads kind_ only at the end, so
    // changing it here changes how the running check is reported.
    if (reply_) {
        // A user asking while a silent check runs gets to see the result.
        if (kind != CheckKind::Information)
            kind_ = kind;
        return;
    }
    kind_ = kind;
    // 32 bytes is the key size verifyEd25519() takes; with another size no archive could be
    // accepted, so nothing is fetched.
    if (!settings_.feedUrl.isValid() || settings_.feedUrl.isEmpty() || settings_.publicKey.size() != 32) {
        const QString why = QStringLiteral("Updates are not configured: no feed address or public key in Info.plist.");
        // Only a check the user asked for shows it as a failure.
        if (kind == CheckKind::UserVisible)
            return finish(Outcome::Aborted, why);
        // exchange() returns the old flag, so firstTime is true on the first such call and false
        // afterwards. This path bypasses finish(): the observer hears onUpdatesOff() and not
        // onNoUpdateFound().
        observer_->onUpdatesOff(why, !std::exchange(offSaid_, true));
        emit checkFinished(kind, Outcome::NoUpdate, why);
        return;
    }
    QNetworkRequest request(settings_.feedUrl);
    request.setTransferTimeout(settings_.transferTimeoutMs);
    reply_ = network_->get(request);
    // Aborting finishes the reply with an error, so an oversized feed reaches onFeed() as a failed
    // check and is not parsed.
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > kFeedLimit && reply_)
            reply_->abort();
    });
    connect(reply_, &QNetworkReply::finished, this, &AppcastUpdater::onFeed);
}

void AppcastUpdater::finish(Outcome outcome, const QString &message)
{
    // Copied first, because an observer that starts a new check from its callback would overwrite
    // kind_.
    const CheckKind kind = kind_;
    switch (outcome) {
    case Outcome::UpdateFound:
        // Callers set ready_ before they report UpdateFound; message then carries the display
        // version, not a reason.
        observer_->onValidUpdateFound(*ready_);
        break;
    case Outcome::NoUpdate:
        observer_->onNoUpdateFound(message);
        break;
    case Outcome::Aborted:
        observer_->onUpdateAborted(message);
        break;
    }
    emit checkFinished(kind, outcome, message);
}

void AppcastUpdater::onFeed()
{
    QNetworkReply *reply = reply_;
    // Cleared before any report, so that isChecking() is already false in the callbacks. The reply
    // is deleted later because this runs inside its own signal.
    reply_.clear();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        const QString why = QStringLiteral("The update feed could not be read: ") + reply->errorString();
        return finish(Outcome::Aborted, why);
    }
    const AppcastParse feed = parseAppcast(reply->readAll());
    if (!feed.error.isEmpty())
        return finish(Outcome::Aborted, feed.error);
    const auto update = newestUpdate(feed.items, settings_.currentVersion);
    if (!update) {
        const QString why = QStringLiteral("You have the newest version (%1).").arg(settings_.currentShortVersion);
        return finish(Outcome::NoUpdate, why);
    }
    // Only the newest item counts: when it is unsigned, an older signed one is not tried.
    if (update->signature.isEmpty()) {
        const QString why = QStringLiteral("The update %1 is not signed.").arg(update->displayVersion());
        return finish(Outcome::Aborted, why);
    }
    if (update->length > kArchiveLimit) {
        const QString why = QStringLiteral("The update archive is too large.");
        return finish(Outcome::Aborted, why);
    }
    if (ready_ && ready_->version == update->version && ready_->archiveUrl == update->archiveUrl) {
        // Already downloaded and verified by an earlier check.
        return finish(Outcome::UpdateFound, ready_->displayVersion());
    }
    // The old archive is deleted with its directory just below, so ready_ must not go on
    // describing it.
    ready_.reset();
    candidate_ = update;
    downloadDir_ = std::make_unique<QTemporaryDir>(); // 0700: nobody else can swap the archive
    archivePath_ = downloadDir_->filePath(QStringLiteral("update.tar.gz"));
    auto file = std::make_shared<QFile>(archivePath_);
    if (!downloadDir_->isValid() || !file->open(QIODevice::WriteOnly)) {
        const QString why = QStringLiteral("The update could not be downloaded: no temporary space.");
        return finish(Outcome::Aborted, why);
    }
    QNetworkRequest request(update->archiveUrl);
    request.setTransferTimeout(settings_.transferTimeoutMs);
    reply_ = network_->get(request);
    // With 5000 bytes announced, the transfer is aborted once the file passes 5000; with no length
    // (-1), once it passes kArchiveLimit, 1 GiB.
    const qint64 limit = update->length >= 0 ? update->length : kArchiveLimit;
    connect(reply_, &QNetworkReply::readyRead, this, [this, file, limit] {
        if (!reply_)
            return;
        file->write(reply_->readAll());
        // More than announced is not the signed archive; stop early.
        if (file->size() > limit)
            reply_->abort();
    });
    connect(reply_, &QNetworkReply::finished, this, [this, file] {
        // Takes the bytes not yet read; an aborted reply is closed and has none to give. The file
        // is then closed, and so flushed, before verifyArchive() opens it by path.
        if (reply_ && reply_->isOpen())
            file->write(reply_->readAll());
        file->close();
        onArchive();
    });
}

bool AppcastUpdater::verifyArchive(const QString &path, const AppcastItem &item, QString *why) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("The downloaded update could not be read.");
        return false;
    }
    if (item.length >= 0 && file.size() != item.length) {
        *why = QStringLiteral("The downloaded update has the wrong length.");
        return false;
    }
    const qint64 size = file.size();
    // fromRawData() does not copy, so the mapping, and with it `file`, must outlive `bytes`. An
    // empty or unmappable file is checked as an empty message, which the signature of a real
    // archive does not match.
    uchar *data = size > 0 ? file.map(0, size) : nullptr;
    const QByteArray bytes = data ? QByteArray::fromRawData(reinterpret_cast<const char *>(data), size) : QByteArray();
    if (!verifyEd25519(settings_.publicKey, bytes, item.signature)) {
        *why = QStringLiteral("The update's signature does not verify.");
        return false;
    }
    return true;
}

void AppcastUpdater::onArchive()
{
    QNetworkReply *reply = reply_;
    reply_.clear();
    reply->deleteLater();
    const AppcastItem item = *candidate_;
    candidate_.reset();
    // Empty means success below, so verifyArchive() must fill it on each false return. A cancelled
    // transfer is verified too, so a cut or overlong file is judged by its length and signature.
    QString why;
    // Our own abort means the archive outgrew its announced length.
    if (reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::OperationCanceledError)
        why = QStringLiteral("The update could not be downloaded: ") + reply->errorString();
    else
        verifyArchive(archivePath_, item, &why);
    if (!why.isEmpty()) {
        downloadDir_.reset();
        return finish(Outcome::Aborted, why);
    }
    ready_ = item;
    finish(Outcome::UpdateFound, item.displayVersion());
}

// Failures return before ready_ and downloadDir_ are reset, so the install can be tried again
// without a new download. The installed bundle is not touched until swapDirectories().
AppcastUpdater::InstallResult AppcastUpdater::installReadyUpdate()
{
    if (!ready_ || !downloadDir_)
        return {false, QStringLiteral("No verified update is ready.")};
    const AppcastItem item = *ready_;
    QString why;
    // Checked again right before use; an unverified archive is never unpacked.
    if (!verifyArchive(archivePath_, item, &why))
        return {false, why};
    if (settings_.bundlePath.isEmpty() || !QFileInfo(settings_.bundlePath).isDir())
        return {false, QStringLiteral("The application bundle was not found.")};

    // An update whose set-up flag could not be kept would skip its set-up: it waits.
    if (!observer_->onUpdateWillInstall(item))
        return {false, QStringLiteral("The set-up-required flag could not be saved; the update was not installed.")};

    // For /opt/App.app the staging directory is /opt/.App.app.update- plus six random characters;
    // it is removed on every return from here on.
    const QFileInfo bundle(settings_.bundlePath);
    // Beside the bundle, so that the swap is a rename within one file system.
    QTemporaryDir staging(
        bundle.absolutePath() + QStringLiteral("/.") + bundle.fileName() + QStringLiteral(".update-XXXXXX"));
    if (!staging.isValid())
        return {false, QStringLiteral("No room beside the bundle: ") + staging.errorString()};
    const tools::ToolResult tar = tools::systemToolRunner()->run(tools::toolRequest(settings_.tar,
        {QStringLiteral("-xzf"), archivePath_, QStringLiteral("-C"), staging.path(), QStringLiteral("--no-same-owner")},
        std::chrono::minutes(5)));
    if (tar.outcome == tools::ToolResult::Outcome::ToolMissing)
        return {false, QStringLiteral("The archive tool could not be started: ") + settings_.tar};
    if (!tar.ok())
        return {false,
            QStringLiteral("The update archive could not be unpacked: ") + tools::toolText(tar).left(500).trimmed()};
    // The archive must hold the bundle at its top level under the installed name: for App.app, the
    // file App.app/Contents/Info.plist.
    const QString fresh = QDir(staging.path()).filePath(bundle.fileName());
    if (!QFileInfo(fresh + QStringLiteral("/Contents/Info.plist")).isFile())
        return {false, QStringLiteral("The update archive holds no %1 bundle.").arg(bundle.fileName())};
    if (!swapDirectories(fresh, bundle.absoluteFilePath(), &why))
        return {false, why};
    // `staging` now holds the old bundle and is removed with it.
    ready_.reset();
    downloadDir_.reset();
    return {true, QStringLiteral("Tarnwick %1 is installed; it starts at the next launch.").arg(item.displayVersion())};
}

bool swapDirectories(const QString &replacement, const QString &target, QString *why)
{
    const QByteArray from = QFile::encodeName(replacement);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return true;
    // Without exchange support: two renames, undone when the second fails.
    const QByteArray aside = QFile::encodeName(replacement + QStringLiteral(".old"));
    // The fallback goes in three steps: target to ".old", replacement to target, ".old" to the
    // replacement's path. Between the first two nothing exists at the target. By the third the new
    // bundle is in place, so its result does not change the answer.
    if (::rename(to.constData(), aside.constData()) != 0) {
        *why = QStringLiteral("The bundle could not be moved aside: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::rename(from.constData(), to.constData()) != 0) {
        *why = QStringLiteral("The new bundle could not be moved in: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::rename(aside.constData(), to.constData());
        return false;
    }
    ::rename(aside.constData(), from.constData());
    return true;
}

} // namespace twk::host::updates
