#include "certificate_save_controller.h"

#include "firefox_detection.h"
#include "root/provider_container.h"
#include "twk/common/log_text.h"

#include <QDir>
#include <QStandardPaths>

namespace twk::setup {

CertificateSaveController::CertificateSaveController(QObject *parent)
    : root::ScreenController(parent)
{ }

void CertificateSaveController::setState(State next)
{
    if (next == state_)
        return;
    state_ = std::move(next);
    emit changed();
}

void CertificateSaveController::setLogName(const QString &name)
{
    if (name == logName_)
        return;
    logName_ = name;
    emit changed();
}

QUrl CertificateSaveController::suggestedFolder() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QUrl::fromLocalFile(!documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath());
}

QUrl CertificateSaveController::suggestedFile() const
{
    return QUrl::fromLocalFile(QDir(suggestedFolder().toLocalFile()).filePath(kSuggestedName));
}

QStringList CertificateSaveController::nameFilters() const
{
    return {QStringLiteral("Certificate (*.pem *.crt *.cer)")};
}

CertificateFetcher CertificateSaveController::fetcher() const
{
    return fetch_ ? fetch_ : daemonCertificateFetcher(scopeContainer());
}

Task<std::optional<QString>> CertificateSaveController::chooseCertificateSaveLocation()
{
    // A dialog left open from an earlier save counts as cancelled.
    if (location_)
        std::exchange(location_, std::nullopt)->resolve(std::optional<QString>());
    location_.emplace();
    const Task<std::optional<QString>> chosen = location_->task();
    emit locationWanted();
    return chosen;
}

void CertificateSaveController::locationChosen(const QUrl &file)
{
    if (!location_)
        return;
    const QString path = file.isLocalFile() ? file.toLocalFile() : QString();
    std::exchange(location_, std::nullopt)->resolve(path.isEmpty() ? std::nullopt : std::optional(path));
}

void CertificateSaveController::locationCancelled()
{
    if (location_)
        std::exchange(location_, std::nullopt)->resolve(std::optional<QString>());
}

void CertificateSaveController::save()
{
    if (state_.busy)
        return;
    setState(State {true, QString()});
    saveDaemonCertificate(
        fetcher(), [this]() { return chooseCertificateSaveLocation(); }, this)
        .then(this, [this](Result<CertificateResult<bool>> saved) {
            std::optional<CertificateFailure> failure;
            if (!saved.ok())
                failure = CertificateFailure {CertificateFailure::Kind::Unexpected, saved.error().textForm()};
            else if (const CertificateFailure *f = failureOf(saved.value()))
                failure = *f;
            if (!failure) {
                setState(State {}); // written, or the dialog was cancelled
                return;
            }
            qCDebug(lcGecko).noquote() << logName_ + QStringLiteral(".saveCertificate failed: ") +
                    QString::fromStdString(common::escapeForLog(failure->textForm().toStdString()));
            setState(State {false, describeCertificateFetchError(*failure)});
        });
}

} // namespace twk::setup
