#include "profile_import_controller.h"

#include "channels/extensions_channel.h"
#include "firefox_detection.h"
#include "root/provider_container.h"
#include "twk/common/log_text.h"

namespace twk::setup {

ProfileImportController::ProfileImportController(QObject *parent)
    : root::ScreenController(parent)
{ }

void ProfileImportController::setState(State next)
{
    if (next == state_)
        return;
    state_ = std::move(next);
    emit changed();
}

void ProfileImportController::finish(State next)
{
    if (!next.errorText.isEmpty())
        qCDebug(lcGecko).noquote() << QStringLiteral("ProfileImport.importInto failed: ") +
                QString::fromStdString(common::escapeForLog(next.errorText.toStdString()));
    setState(std::move(next));
}

QString ProfileImportController::importedText(int imported, int failed)
{
    if (imported == 0 && failed == 0)
        return tr("No browser profile was found. Open the browser once, close it, then try again.");
    QStringList parts;
    if (imported > 0)
        parts << (imported == 1 ? tr("Imported into 1 browser profile.")
                                : tr("Imported into %1 browser profiles.").arg(imported));
    if (failed > 0)
        parts << (failed == 1 ? tr("1 profile could not be changed.")
                              : tr("%1 profiles could not be changed.").arg(failed));
    if (imported > 0)
        parts << tr("Restart the browser to use it.");
    return parts.join(QLatin1Char(' '));
}

void ProfileImportController::importInto(const QStringList &ids)
{
    if (state_.busy)
        return;
    setState(State {true, {}, {}});
    root::ProviderContainer *container = scopeContainer();
    const CertificateFetcher fetch = fetch_ ? fetch_ : daemonCertificateFetcher(container);
    channels::ChannelMessenger *messenger = messenger_ ? messenger_.data()
        : container                                    ? container->messenger()
                                                       : nullptr;
    fetch(this).then(this, [this, ids, messenger](Result<CertificateResult<QString>> fetched) {
        if (!fetched.ok())
            return finish(State {false, {}, describeCertificateFetchError({CertificateFailure::Kind::Unexpected, {}})});
        if (const CertificateFailure *failure = failureOf(fetched.value()))
            return finish(State {false, {}, describeCertificateFetchError(*failure)});
        if (!messenger)
            return finish(State {false, {}, tr("The browser profiles could not be reached.")});
        const QString pem = std::get<QString>(fetched.value());
        channels::ExtensionsChannel(messenger).invoke(QStringLiteral("importCertificateIntoFirefox"),
            QVariantMap {{QStringLiteral("pem"), pem}, {QStringLiteral("ids"), ids}}, this,
            [this](const channels::ChannelResult &reply) {
                if (reply.isError()) {
                    const QString message = reply.error().message;
                    return finish(State {false, {}, message.isEmpty() ? tr("The import failed.") : message});
                }
                if (!reply.isValue())
                    return finish(State {false, {}, tr("The import is not available here.")});
                const QVariantMap map = reply.value().toMap();
                const int imported = int(map.value(QStringLiteral("imported")).toList().size());
                const int failed = int(map.value(QStringLiteral("failed")).toList().size());
                if (imported == 0 && failed > 0)
                    return finish(State {false, {}, importedText(imported, failed)});
                finish(State {false, importedText(imported, failed), {}});
            });
    });
}

} // namespace twk::setup
