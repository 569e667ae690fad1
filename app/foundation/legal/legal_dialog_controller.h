#pragma once

#include "async/async_value.h"
#include "legal/licence_catalogue.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace twk::legal {

// The state of the "Legal & Licenses" dialog: the selected tab, the direction
// of the last switch and the three loads started when it opens. The loads run
// once per opening and their results stay for the dialog's lifetime.
class LegalDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LegalTab tab READ tab NOTIFY changed)
    Q_PROPERTY(int direction READ direction NOTIFY changed)
    Q_PROPERTY(PagePhase termsPhase READ termsPhase NOTIFY changed)
    Q_PROPERTY(QString termsText READ termsText NOTIFY changed)
    Q_PROPERTY(PagePhase privacyPhase READ privacyPhase NOTIFY changed)
    Q_PROPERTY(QString privacyText READ privacyText NOTIFY changed)
    Q_PROPERTY(PagePhase licencesPhase READ licencesPhase NOTIFY changed)
    Q_PROPERTY(QVariantList licenceEntries READ licenceEntries NOTIFY changed)
public:
    enum class LegalTab { Terms, Privacy, Licenses };
    Q_ENUM(LegalTab)
    // What a page shows: a spinner, its content, a failure, or (licences only) nothing to list.
    enum class PagePhase { Loading, Ready, Failed, Empty };
    Q_ENUM(PagePhase)

    struct State {
        LegalTab tab = LegalTab::Terms;
        int direction = 1;
        AsyncValue<QString> terms = AsyncValue<QString>::loading();
        AsyncValue<QString> privacy = AsyncValue<QString>::loading();
        AsyncValue<QList<LicenceEntry>> licences = AsyncValue<QList<LicenceEntry>>::loading();
    };

    static const QString kTermsAsset;
    static const QString kPrivacyAsset;

    explicit LegalDialogController(QObject *parent = nullptr);
    // `assetRoot` holds the documents (the module's resources by default).
    LegalDialogController(QString assetRoot, LicenceCatalogue catalogue, QObject *parent = nullptr);

    const State &state() const { return state_; }
    LegalTab tab() const { return state_.tab; }
    int direction() const { return state_.direction; }
    PagePhase termsPhase() const { return documentPhase(state_.terms); }
    QString termsText() const { return textOf(state_.terms); }
    PagePhase privacyPhase() const { return documentPhase(state_.privacy); }
    QString privacyText() const { return textOf(state_.privacy); }
    PagePhase licencesPhase() const;
    QVariantList licenceEntries() const;

    // Starts the three loads; they finish on a later turn of the event loop.
    Q_INVOKABLE void open();
    Q_INVOKABLE void select(twk::legal::LegalDialogController::LegalTab tab);

    static Result<QString> readDocument(const QString &path);

signals:
    void changed();

private:
    static PagePhase documentPhase(const AsyncValue<QString> &v);
    static QString textOf(const AsyncValue<QString> &v) { return v.hasData() ? v.value() : QString(); }
    void replace(State next);

    QString assetRoot_;
    LicenceCatalogue catalogue_;
    State state_;
    bool opened_ = false;
};

} // namespace twk::legal
