#include "twk/common/capture_contract.h"
#include "twk/common/daemon_records.h"
#include "twk/common/process_identity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "twk/testing/temp_dir.h"

namespace twk::common {
namespace {

TEST(CaptureContract, MechanismWordsRoundTrip) {
  for (auto m :
       {CaptureMechanism::Redirector, CaptureMechanism::DesktopProxy, CaptureMechanism::None}) {
    EXPECT_EQ(captureMechanismFromWord(captureMechanismWord(m)), m);
  }
  EXPECT_FALSE(captureMechanismFromWord("Redirector"));
  EXPECT_FALSE(captureMechanismFromWord(""));
}

TEST(CaptureContract, TheStateLivesBesideTheSessionMarker) {
  ::setenv("TWK_DAEMON_RUNTIME_DIR", "/run/t", 1);
  EXPECT_EQ(captureStatePathFor(true), "/run/t/twk-capture");
  ::unsetenv("TWK_DAEMON_RUNTIME_DIR");
}

TEST(CaptureContract, OnlyALiveDaemonsWordCounts) {
  testing::TempDir dir;
  const auto path = dir.path() / kCaptureStateName;
  EXPECT_FALSE(readCaptureState(path)) << "no record";
  ASSERT_TRUE(writeCaptureState(path, CaptureMechanism::Redirector));
  EXPECT_EQ(readCaptureState(path), CaptureMechanism::Redirector);
  EXPECT_FALSE(sessionMarkerLive(path)) << "a capture record is no session marker";

  // A record naming a process that is gone (pid 1's start time never matches 1).
  std::ofstream(path) << "redirector 1 1 " << currentBootId() << "\n";
  EXPECT_FALSE(readCaptureState(path));
  for (const char* garbage : {"", "redirector", "redirector x y z", "warp 1 2 3"}) {
    std::ofstream(path) << garbage << "\n";
    EXPECT_FALSE(readCaptureState(path)) << garbage;
  }
}

}  // namespace
}  // namespace twk::common
