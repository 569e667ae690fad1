#include "fake_gsettings.h"
#include "platform/setup/capture_mechanism.h"
#include "platform/setup/setup_operations.h"

#include "twk/common/process_identity.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace twk::host::setup;
using namespace twk::host::setup::test;
using twk::common::CaptureMechanism;

namespace {

enum class Record { Missing, Live, OfADeadDaemon };
enum class Gsettings { Works, NoSchema, Missing };

} // namespace

// The decision over the real seams: the daemon's capture record as the daemon
// writes it, and gsettings as the desktop proxy probes it.
TEST(CaptureMechanism, TheLiveDaemonsWordThenGsettingsThenNothing)
{
    struct Case {
        const char *name;
        Record record;
        CaptureMechanism daemonWord;
        Gsettings gsettings;
        CaptureMechanism want;
        bool settledNone;
    };
    const QList<Case> cases {
        {"live redirector", Record::Live, CaptureMechanism::Redirector, Gsettings::Missing,
            CaptureMechanism::Redirector, false},
        // The nftables table reaches more than the desktop's settings would.
        {"live redirector beside gsettings", Record::Live, CaptureMechanism::Redirector, Gsettings::Works,
            CaptureMechanism::Redirector, false},
        {"redirector of a dead daemon", Record::OfADeadDaemon, CaptureMechanism::Redirector, Gsettings::Works,
            CaptureMechanism::DesktopProxy, false},
        {"redirector of a dead daemon, no gsettings", Record::OfADeadDaemon, CaptureMechanism::Redirector,
            Gsettings::Missing, CaptureMechanism::None, false},
        {"daemon cannot redirect, gsettings works", Record::Live, CaptureMechanism::None, Gsettings::Works,
            CaptureMechanism::DesktopProxy, false},
        {"daemon cannot redirect, no gsettings", Record::Live, CaptureMechanism::None, Gsettings::Missing,
            CaptureMechanism::None, true},
        {"daemon cannot redirect, gsettings without the schema", Record::Live, CaptureMechanism::None,
            Gsettings::NoSchema, CaptureMechanism::None, true},
        {"no record, gsettings works", Record::Missing, CaptureMechanism::None, Gsettings::Works,
            CaptureMechanism::DesktopProxy, false},
        {"no record, no gsettings", Record::Missing, CaptureMechanism::None, Gsettings::Missing, CaptureMechanism::None,
            false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir state;
        FakeGsettings g(c.gsettings != Gsettings::NoSchema);
        SetupSettings settings;
        settings.stateDir = state.path();
        settings.captureStatePath = state.filePath("twk-capture");
        settings.gsettingsProgram = c.gsettings == Gsettings::Missing ? state.filePath("no-gsettings") : g.program();
        const std::string record = settings.captureStatePath.toStdString();
        if (c.record == Record::Live) { // this process stands in for the daemon
            ASSERT_TRUE(twk::common::writeCaptureState(record, c.daemonWord));
        }
        if (c.record == Record::OfADeadDaemon) // pid 1's start time is never 1
            std::ofstream(record) << captureWord(c.daemonWord).toStdString() << " 1 1 " << twk::common::currentBootId()
                                  << "\n";

        const CaptureDecision d = SetupDependencies::real(settings).captureDecider()();
        EXPECT_EQ(d.mechanism, c.want);
        EXPECT_EQ(d.settledNone(), c.settledNone);
        EXPECT_EQ(d.reason.isEmpty(), c.want != CaptureMechanism::None) << d.reason.toStdString();
    }
}

TEST(CaptureMechanism, TheDesktopIsProbedOnlyWithoutARedirector)
{
    int probes = 0;
    const auto probe = [&] {
        ++probes;
        return true;
    };
    EXPECT_EQ(decideCaptureMechanism(CaptureMechanism::Redirector, probe).mechanism, CaptureMechanism::Redirector);
    EXPECT_EQ(probes, 0);
    EXPECT_EQ(decideCaptureMechanism(std::nullopt, probe).mechanism, CaptureMechanism::DesktopProxy);
    EXPECT_EQ(probes, 1);
    // The reason says which part is missing, for the user to act on.
    EXPECT_TRUE(decideCaptureMechanism(std::nullopt, {}).reason.contains("the background service is not running"));
    EXPECT_TRUE(decideCaptureMechanism(CaptureMechanism::None, {}).reason.contains("does not run as root"));
}
