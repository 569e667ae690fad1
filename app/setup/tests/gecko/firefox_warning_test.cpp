#include "gecko/firefox_warning.h"
#include "gecko/firefox_warning_mute_store.h"
#include "gecko/firefox_warning_text.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace twk::setup {
namespace {

FirefoxInstallation at(const QString &id, FirefoxVariant variant, const QString &path)
{
    return FirefoxInstallation {id, QString(), path, std::nullopt, variant};
}

const QString kSingular = QStringLiteral(
    " on your computer. It keeps its own certificate store separate from the system, so websites won’t load in it "
    "during your focus session until you import our certificate.");

TEST(FirefoxWarningText, WordsTheWarningForTheBrowsersShown)
{
    struct Case {
        const char *what;
        FirefoxInstallations shown;
        const char *title;
        QString explanation;
        const char *importTitle;
        const char *affected;
    };
    const Case cases[] = {
        {"two Firefox installs: one name, singular",
            {at("org.mozilla.firefox", FirefoxVariant::firefox, "/usr/lib/firefox"),
                at("org.mozilla.firefox", FirefoxVariant::firefox, "/opt/firefox")},
            "Are you using Firefox?", "We found Firefox" + kSingular, "Import it into Firefox", "Affected: Firefox"},
        {"LibreWolf and Tor Browser: the first one asked about, both listed",
            {at("io.gitlab.librewolf", FirefoxVariant::librewolf, "/usr/lib/librewolf"),
                at("org.torproject.torbrowser", FirefoxVariant::torBrowser, "/opt/tor-browser")},
            "Are you using LibreWolf?",
            QStringLiteral("We found Firefox-based browsers on your computer (LibreWolf, Tor Browser). They keep "
                           "their own certificate store separate from the system, so websites won’t load in them "
                           "during your focus session until you import our certificate."),
            "Import it into the following browsers:", "Affected: LibreWolf · Tor Browser"},
        {"Firefox anywhere in the list is the one asked about",
            {at("zen", FirefoxVariant::zen, "/opt/zen"), at("ff", FirefoxVariant::firefox, "/usr/lib/firefox")},
            "Are you using Firefox?", {}, "Import it into the following browsers:", "Affected: Zen Browser · Firefox"},
        {"an unknown variant", {at("x", FirefoxVariant::unknown, "/opt/x")}, "Are you using Gecko-based browser?",
            "We found Gecko-based browser" + kSingular, "Import it into Gecko-based browser",
            "Affected: Gecko-based browser"},
    };
    for (const Case &c : cases) {
        const QStringList names = distinctDisplayNames(c.shown);
        EXPECT_EQ(firefoxWarningTitle(c.shown), QString::fromUtf8(c.title)) << c.what;
        if (!c.explanation.isEmpty()) {
            EXPECT_EQ(firefoxWarningExplanation(names), c.explanation) << c.what;
        }
        EXPECT_EQ(importStepTitle(names), QString::fromUtf8(c.importTitle)) << c.what;
        EXPECT_EQ(affectedBrowsersText(names), QString::fromUtf8(c.affected)) << c.what;
    }
    EXPECT_EQ(importStepHelp({"Firefox"}),
        QStringLiteral("Open Settings → Privacy & Security → View Certificates → Authorities → Import…"));
    EXPECT_EQ(importStepHelp({"Firefox", "Zen Browser"}),
        QStringLiteral("In each, open Settings → Privacy & Security → View Certificates → Authorities → Import…"));
}

class WarningController : public ::testing::Test {
protected:
    WarningController()
    {
        controller.setMuteStore(&store);
        controller.setInstallations({at("org.mozilla.firefox", FirefoxVariant::firefox, "/usr/lib/firefox"),
            at("org.mozilla.firefox", FirefoxVariant::firefox, "/opt/firefox"),
            at("io.gitlab.librewolf", FirefoxVariant::librewolf, "/usr/lib/librewolf")});
    }
    QStringList muted() const
    {
        return startup::PreferenceStore(path).getStringList(FirefoxWarningMuteStore::kKey).value_or(QStringList());
    }

    QTemporaryDir dir;
    QString path = dir.filePath("preferences.ini");
    FirefoxWarningMuteStore store {[this] { return std::make_unique<startup::PreferenceStore>(path); }};
    FirefoxWarningController controller;
    QSignalSpy closes {&controller, &FirefoxWarningController::closeRequested};
};

TEST_F(WarningController, AlreadyDoneMutesEveryBrowserShownAndStaysBusyUntilClosed)
{
    controller.muteShownBrowsers();
    EXPECT_TRUE(controller.busy());
    controller.skipWithoutCertificate(); // ignored while busy
    ASSERT_TRUE(test::waitUntil([&] { return closes.count() > 0; }));
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(controller.outcome(), FirefoxWarningController::Outcome::Muted);
    EXPECT_TRUE(controller.busy());
    EXPECT_EQ(muted(), QStringList({"org.mozilla.firefox", "io.gitlab.librewolf"}));
}

TEST_F(WarningController, AFailingMuteStillClosesWithMuted)
{
    FirefoxWarningMuteStore closed([] { return std::unique_ptr<startup::PreferenceStore>(); });
    controller.setMuteStore(&closed);
    controller.muteShownBrowsers();
    ASSERT_TRUE(test::waitUntil([&] { return closes.count() > 0; }));
    EXPECT_EQ(controller.outcome(), FirefoxWarningController::Outcome::Muted);
}

TEST_F(WarningController, NothingActsWhileTheCertificateIsBeingSaved)
{
    controller.setSaving(true);
    EXPECT_TRUE(controller.busy());
    controller.muteShownBrowsers();
    controller.skipWithoutCertificate();
    QCoreApplication::processEvents();
    EXPECT_EQ(closes.count(), 0);
    EXPECT_TRUE(muted().isEmpty());

    controller.setSaving(false);
    controller.skipWithoutCertificate();
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(controller.outcome(), FirefoxWarningController::Outcome::Skipped);
    EXPECT_TRUE(muted().isEmpty()) << "skipping mutes nothing";
}

// Without a screen to show it on the step ends quietly; a fully muted list
// never gets that far.
TEST(FirefoxWarningStep, ShowsNothingWhenNoBrowserRemains)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.ini");
    FirefoxWarningMuteStore store([path] { return std::make_unique<startup::PreferenceStore>(path); });
    ASSERT_TRUE(test::outcome(store.muteFirefoxIds({"a"})));
    QObject screen;
    int detections = 0;
    const FirefoxDetector detect = [&](QObject *) {
        ++detections;
        return Task<FirefoxInstallations>::ready(
            FirefoxInstallations {at("a", FirefoxVariant::firefox, "/a"), at("a", FirefoxVariant::firefox, "/b")});
    };
    const auto shown = test::outcome(runFirefoxWarning(&screen, detect, &store));
    ASSERT_TRUE(shown && shown->ok());
    EXPECT_EQ(shown->value(), std::nullopt);
    EXPECT_EQ(detections, 1);

    const auto none = test::outcome(runFirefoxWarning(
        &screen, [](QObject *) { return Task<FirefoxInstallations>::ready(FirefoxInstallations()); }, &store));
    ASSERT_TRUE(none && none->ok());
    EXPECT_EQ(none->value(), std::nullopt);
}

} // namespace
} // namespace twk::setup
