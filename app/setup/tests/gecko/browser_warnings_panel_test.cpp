#include "gecko/browser_warnings_panel_controller.h"
#include "gecko/firefox_warning_mute_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace twk::setup {
namespace {

const QString kFirefox = QStringLiteral("org.mozilla.firefox");
const QString kLibreWolf = QStringLiteral("io.gitlab.librewolf");

class Panel : public ::testing::Test {
protected:
    Panel()
    {
        panel.setMuteStore(&store);
        panel.setDetector([this](QObject *) { return Task<FirefoxInstallations>::ready(detected); });
    }
    void load(const QStringList &muted)
    {
        ASSERT_TRUE(test::outcome(store.muteFirefoxIds(muted)));
        panel.loadBrowserWarnings();
        ASSERT_TRUE(test::waitUntil([&] { return !panel.loading(); }));
    }
    QVariantMap row(int i) const { return panel.rows().value(i).toMap(); }
    std::optional<QStringList> stored() const
    {
        return startup::PreferenceStore(path).getStringList(FirefoxWarningMuteStore::kKey);
    }

    QTemporaryDir dir;
    QString path = dir.filePath("preferences.ini");
    FirefoxWarningMuteStore store {[this] { return std::make_unique<startup::PreferenceStore>(path); }};
    FirefoxInstallations detected {
        {kFirefox, "Firefox", "/usr/lib/firefox", "128.0", FirefoxVariant::firefox},
        {kLibreWolf, "LibreWolf", "/usr/lib/librewolf", std::nullopt, FirefoxVariant::librewolf},
    };
    BrowserWarningsPanelController panel;
};

TEST_F(Panel, ShowsEachDetectedBrowserAsWarnedOrDismissed)
{
    EXPECT_TRUE(panel.loading());
    load({kFirefox});
    EXPECT_EQ(panel.errorText(), QString());
    ASSERT_EQ(panel.rows().size(), 2);
    EXPECT_EQ(row(0).value("name"), "Firefox");
    EXPECT_EQ(row(0).value("version"), "128.0");
    EXPECT_EQ(row(0).value("letter"), "F");
    EXPECT_EQ(row(0).value("warn"), false);
    EXPECT_EQ(row(0).value("status"), "Dismissed");
    EXPECT_EQ(row(1).value("status"), "Will warn before sessions");
    EXPECT_EQ(panel.monitoredBadge(), "1 monitored");
    EXPECT_TRUE(panel.staleIds().isEmpty());
}

TEST_F(Panel, ATapWaitsForItsWriteAndASecondTapMeanwhileIsIgnored)
{
    load({});
    panel.toggleBrowserWarning(kFirefox, false);
    EXPECT_EQ(row(0).value("pending"), true);
    EXPECT_EQ(row(0).value("warn"), true) << "unchanged until the store answers";
    panel.toggleBrowserWarning(kFirefox, true); // ignored: pending
    panel.toggleBrowserWarning(kLibreWolf, false); // another row may go at the same time
    ASSERT_TRUE(test::waitUntil([&] { return panel.state().pending.isEmpty(); }));
    EXPECT_EQ(row(0).value("warn"), false);
    EXPECT_EQ(row(1).value("warn"), false);
    EXPECT_EQ(stored(), QStringList({kFirefox, kLibreWolf}));

    panel.toggleBrowserWarning(kFirefox, true);
    ASSERT_TRUE(test::waitUntil([&] { return panel.state().pending.isEmpty(); }));
    EXPECT_EQ(row(0).value("warn"), true);
    EXPECT_EQ(stored(), QStringList({kLibreWolf}));
}

TEST_F(Panel, AFailedWriteLeavesTheRowAsItWas)
{
    load({});
    FirefoxWarningMuteStore closed([] { return std::unique_ptr<startup::PreferenceStore>(); });
    panel.setMuteStore(&closed);
    panel.toggleBrowserWarning(kFirefox, false);
    ASSERT_TRUE(test::waitUntil([&] { return panel.state().pending.isEmpty(); }));
    EXPECT_EQ(row(0).value("warn"), true);
}

TEST_F(Panel, StaleIdsAreClearedWhileNoRowMoves)
{
    detected = {detected.first()};
    load({"org.old.browser", "org.other.browser"});
    EXPECT_EQ(panel.staleIds(), QStringList({"org.old.browser", "org.other.browser"}));
    EXPECT_EQ(panel.staleTitle(), "2 dismissals for browsers we no longer detect");
    panel.clearStaleDismissals(panel.staleIds());
    EXPECT_TRUE(panel.busy());
    panel.toggleBrowserWarning(kFirefox, false); // ignored while busy
    panel.clearStaleDismissals(panel.staleIds()); // ignored while busy
    ASSERT_TRUE(test::waitUntil([&] { return !panel.busy(); }));
    EXPECT_TRUE(panel.staleIds().isEmpty());
    EXPECT_EQ(row(0).value("warn"), true);
    // Nothing else was muted: the key goes.
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(Panel, OnlyStaleIdsAndTheSingularStaleTitle)
{
    detected.clear();
    load({"org.old.browser"});
    EXPECT_TRUE(panel.rows().isEmpty());
    EXPECT_EQ(panel.staleTitle(), "1 dismissal for a browser we no longer detect");
    EXPECT_EQ(panel.monitoredBadge(), "0 monitored");
}

TEST_F(Panel, AFailedLoadShowsTheErrorsTextForm)
{
    panel.setDetector(
        [](QObject *) { return Task<FirefoxInstallations>::failed(Error::program(QStringLiteral("no host"))); });
    panel.loadBrowserWarnings();
    ASSERT_TRUE(test::waitUntil([&] { return !panel.loading(); }));
    EXPECT_EQ(panel.errorText(), "Exception: no host");
}

TEST(PanelAvatar, TheFirstAsciiLetterOrAQuestionMark)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Firefox", "F"}, {"zen", "Z"}, {"1Browser", "B"}, {"Éclair", "C"}, {"123", "?"}, {"", "?"}};
    for (const auto &[name, letter] : cases)
        EXPECT_EQ(BrowserWarningsPanelController::avatarLetter(QString::fromUtf8(name)), letter) << name;
}

} // namespace
} // namespace twk::setup
