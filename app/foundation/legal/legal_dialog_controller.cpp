#include "legal/legal_dialog_controller.h"

#include <QFile>
#include <QTimer>

namespace twk::legal {

const QString LegalDialogController::kTermsAsset = QStringLiteral("assets/legal/terms-of-service.md");
const QString LegalDialogController::kPrivacyAsset = QStringLiteral("assets/legal/privacy-policy.md");

namespace {
const QString kModuleRoot = QStringLiteral(":/qt/qml/Tarnwick/Foundation/");
}

LegalDialogController::LegalDialogController(QObject *parent)
    : LegalDialogController(kModuleRoot, LicenceCatalogue(), parent)
{ }

LegalDialogController::LegalDialogController(QString assetRoot, LicenceCatalogue catalogue, QObject *parent)
    : QObject(parent)
    , assetRoot_(std::move(assetRoot))
    , catalogue_(std::move(catalogue))
{
    if (!assetRoot_.endsWith('/'))
        assetRoot_ += '/';
}

Result<QString> LegalDialogController::readDocument(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error::system(file.errorString());
    return QString::fromUtf8(file.readAll());
}

LegalDialogController::PagePhase LegalDialogController::documentPhase(const AsyncValue<QString> &v)
{
    if (v.isLoading())
        return PagePhase::Loading;
    // A document without text counts as one that could not be opened.
    if (v.hasError() || v.value().trimmed().isEmpty())
        return PagePhase::Failed;
    return PagePhase::Ready;
}

LegalDialogController::PagePhase LegalDialogController::licencesPhase() const
{
    const auto &v = state_.licences;
    if (v.isLoading())
        return PagePhase::Loading;
    if (v.hasError())
        return PagePhase::Failed;
    return v.value().isEmpty() ? PagePhase::Empty : PagePhase::Ready;
}

QVariantList LegalDialogController::licenceEntries() const
{
    QVariantList list;
    if (!state_.licences.hasData())
        return list;
    for (const LicenceEntry &e : state_.licences.value())
        list.append(QVariantMap {
            {QStringLiteral("packages"), e.packages.join(QStringLiteral(" · "))}, {QStringLiteral("text"), e.text}});
    return list;
}

void LegalDialogController::open()
{
    if (opened_)
        return;
    opened_ = true;
    QTimer::singleShot(0, this, [this] {
        State next = state_;
        next.terms = AsyncValue<QString>::fromResult(readDocument(assetRoot_ + kTermsAsset));
        next.privacy = AsyncValue<QString>::fromResult(readDocument(assetRoot_ + kPrivacyAsset));
        next.licences = AsyncValue<QList<LicenceEntry>>::fromResult(catalogue_.entries());
        replace(std::move(next));
    });
}

void LegalDialogController::select(LegalTab tab)
{
    if (tab == state_.tab)
        return;
    State next = state_;
    next.direction = int(tab) > int(state_.tab) ? 1 : -1;
    next.tab = tab;
    replace(std::move(next));
}

void LegalDialogController::replace(State next)
{
    state_ = std::move(next);
    emit changed();
}

} // namespace twk::legal
