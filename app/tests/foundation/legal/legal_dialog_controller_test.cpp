#include "legal/legal_dialog_controller.h"
#include "twk/common/account_contract.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace twk;
using namespace twk::legal;
using Tab = LegalDialogController::LegalTab;
using Phase = LegalDialogController::PagePhase;

namespace {

void writeAsset(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QDir(dir.path()).mkpath("assets/legal");
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

LicenceCatalogue catalogueOf(Result<QList<LicenceRecord>> records)
{
    return LicenceCatalogue([records] { return records; });
}

bool loaded(const LegalDialogController &c)
{
    return c.termsPhase() != Phase::Loading && c.privacyPhase() != Phase::Loading &&
        c.licencesPhase() != Phase::Loading;
}

} // namespace

TEST(LegalDialogController, SelectingSetsTheDirectionFromTabOrder)
{
    struct Step {
        Tab tab;
        int direction;
        bool changes;
    };
    // Terms is selected at first; the same tab again does nothing.
    const Step steps[] = {
        {Tab::Terms, 1, false},
        {Tab::Licenses, 1, true},
        {Tab::Privacy, -1, true},
        {Tab::Privacy, -1, false},
        {Tab::Terms, -1, true},
        {Tab::Privacy, 1, true},
    };
    LegalDialogController c;
    QSignalSpy spy(&c, &LegalDialogController::changed);
    int expectedSignals = 0;
    for (const Step &s : steps) {
        c.select(s.tab);
        expectedSignals += s.changes ? 1 : 0;
        EXPECT_EQ(c.tab(), s.tab);
        EXPECT_EQ(c.direction(), s.direction);
        EXPECT_EQ(spy.count(), expectedSignals);
    }
}

TEST(LegalDialogController, LoadsEveryPageOnceWhenOpened)
{
    QTemporaryDir dir;
    writeAsset(dir, LegalDialogController::kTermsAsset, "# Terms\n\nBe kind.");
    writeAsset(dir, LegalDialogController::kPrivacyAsset, "# Privacy\n\nLocal.");
    int reads = 0;
    LegalDialogController c(dir.path(), LicenceCatalogue([&] {
        ++reads;
        return Result<QList<LicenceRecord>>(QList<LicenceRecord> {{{"Qt"}, {"LGPL"}}});
    }));
    EXPECT_EQ(c.termsPhase(), Phase::Loading);
    c.open();
    // The loads finish on a later turn of the event loop.
    EXPECT_EQ(c.licencesPhase(), Phase::Loading);
    ASSERT_TRUE(twk::test::waitUntil([&] { return loaded(c); }));
    c.open();
    c.select(Tab::Licenses);
    QCoreApplication::processEvents();

    EXPECT_EQ(reads, 1);
    EXPECT_EQ(c.termsPhase(), Phase::Ready);
    EXPECT_EQ(c.termsText(), "# Terms\n\nBe kind.");
    EXPECT_EQ(c.privacyText(), "# Privacy\n\nLocal.");
    ASSERT_EQ(c.licencesPhase(), Phase::Ready);
    const QVariantList entries = c.licenceEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].toMap().value("packages").toString(), "Qt");
    EXPECT_EQ(entries[0].toMap().value("text").toString(), "LGPL");
}

TEST(LegalDialogController, EachPageFailsOnItsOwn)
{
    QTemporaryDir dir;
    // No privacy policy at all, a terms file without text, and a failing registry.
    writeAsset(dir, LegalDialogController::kTermsAsset, "  \n");
    LegalDialogController c(dir.path(), catalogueOf(Error::system("no registry")));
    c.open();
    ASSERT_TRUE(twk::test::waitUntil([&] { return loaded(c); }));
    EXPECT_EQ(c.termsPhase(), Phase::Failed);
    EXPECT_EQ(c.privacyPhase(), Phase::Failed);
    EXPECT_EQ(c.licencesPhase(), Phase::Failed);
    EXPECT_TRUE(c.licenceEntries().isEmpty());

    LegalDialogController empty(dir.path(), catalogueOf(QList<LicenceRecord> {{{}, {"no name"}}}));
    empty.open();
    ASSERT_TRUE(twk::test::waitUntil([&] { return loaded(empty); }));
    EXPECT_EQ(empty.licencesPhase(), Phase::Empty);
}

// The documents a new account consents to name the version sign-up sends.
TEST(LegalDialogController, ShippedDocumentsCarryTheConsentVersionInTheResources)
{
    const QString version =
        QString::fromUtf8(twk::common::kConsentVersion.data(), qsizetype(twk::common::kConsentVersion.size()));
    for (const QString &asset : {LegalDialogController::kTermsAsset, LegalDialogController::kPrivacyAsset}) {
        const auto text = LegalDialogController::readDocument(":/qt/qml/Tarnwick/Foundation/" + asset);
        ASSERT_TRUE(text.ok()) << asset.toStdString() << ": " << text.error().message.toStdString();
        EXPECT_TRUE(text.value().section('\n', 0, 3).contains(version)) << asset.toStdString();
    }
}
