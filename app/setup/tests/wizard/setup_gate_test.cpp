#include "support/log_capture.h"
#include "support/test_support.h"
#include "wizard/setup_gate.h"

#include <gtest/gtest.h>

#include <deque>

namespace twk::setup {
namespace {

using test::outcome;

// A screen whose live status reads come from a list, whose wizard and dialog
// complete at once, and which can go away at a chosen point.
class ScriptedScreen : public SetupGateUi {
public:
    enum class GoneAt { Never, FirstRead, Wizard };

    bool isMounted() const override { return mounted; }
    Task<SetupStatus> readLiveSetupStatus() override
    {
        const SetupStatus next = reads.front();
        reads.pop_front();
        if (goneAt == GoneAt::FirstRead)
            mounted = false;
        return Task<SetupStatus>::ready(next);
    }
    Task<Done> openSetupWizard() override
    {
        ++wizards;
        if (goneAt == GoneAt::Wizard)
            mounted = false;
        return Task<Done>::ready(Done {});
    }
    Task<Done> showSetupRequiredDialog(const SetupStatus &status) override
    {
        ++dialogs;
        dialogStatus = status;
        return Task<Done>::ready(Done {});
    }

    std::deque<SetupStatus> reads;
    GoneAt goneAt = GoneAt::Never;
    bool mounted = true;
    int wizards = 0;
    int dialogs = 0;
    std::optional<SetupStatus> dialogStatus;
};

TEST(SetupGate, AnswersAndLines)
{
    const SetupStatus complete(true, true, true);
    const SetupStatus partial(true, false, true);
    // Nothing would capture: the host reports the proxy connection off.
    const SetupStatus unfiltered =
        SetupStatus(false, true, true).withCapture(twk::common::CaptureMechanism::None, "No redirector, no gsettings.");
    const QString live = "[SetupGate] Live setup status: ";
    const QString incomplete = "[SetupGate] Setup incomplete, showing welcome screen...";
    const QString post = "[SetupGate] Post-welcome setup status: ";
    const QString aborting = "[SetupGate] Setup still incomplete, aborting start.";
    struct Case {
        const char *name;
        std::deque<SetupStatus> reads;
        ScriptedScreen::GoneAt goneAt;
        bool passes;
        int wizards, dialogs;
        QStringList lines;
    };
    const QList<Case> cases {
        {"complete", {complete}, ScriptedScreen::GoneAt::Never, true, 0, 0, {live + complete.toString()}},
        {"completed in the wizard", {partial, complete}, ScriptedScreen::GoneAt::Never, true, 1, 0,
            {live + partial.toString(), incomplete, post + complete.toString()}},
        {"left incomplete", {partial, partial}, ScriptedScreen::GoneAt::Never, false, 1, 1,
            {live + partial.toString(), incomplete, post + partial.toString(), aborting}},
        {"screen gone after the first read", {partial}, ScriptedScreen::GoneAt::FirstRead, false, 0, 0,
            {live + partial.toString()}},
        {"nothing would filter the session", {unfiltered, unfiltered}, ScriptedScreen::GoneAt::Never, false, 1, 1,
            {live + unfiltered.toString(), incomplete, post + unfiltered.toString(), aborting,
                "[SetupGate] Nothing would filter the session: No redirector, no gsettings."}},
        // Gone while the wizard was shown: no dialog over a screen that is not there.
        {"screen gone during the wizard", {partial, partial}, ScriptedScreen::GoneAt::Wizard, false, 1, 0,
            {live + partial.toString(), incomplete}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture capture("twk.setup.gate");
        auto screen = std::make_shared<ScriptedScreen>();
        screen->reads = c.reads;
        screen->goneAt = c.goneAt;
        const auto passed = outcome(SetupGate::run(screen));
        ASSERT_TRUE(passed && passed->ok());
        EXPECT_EQ(passed->value(), c.passes);
        EXPECT_EQ(screen->wizards, c.wizards);
        EXPECT_EQ(screen->dialogs, c.dialogs);
        // The dialog is told what the gate read last, so that it can say why.
        if (c.dialogs) {
            EXPECT_EQ(screen->dialogStatus, c.reads.back());
        }
        EXPECT_EQ(capture.lines(), c.lines);
    }
}

} // namespace
} // namespace twk::setup
