#include "redirect/redirector.h"

#include "support/fake_nftables.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace twk::daemon {
namespace {

using namespace std::chrono_literals;
using common::CaptureMechanism;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

class RedirectorTest : public ::testing::Test {
 protected:
  RedirectorTest() {
    settings_.agentPort = 8081;
    settings_.refreshEvery = 20ms;
    settings_.captureStatePath = dir_.path() / common::kCaptureStateName;
  }
  Redirector& redirector() {
    if (!redirector_)
      redirector_ = std::make_shared<Redirector>(io_.ioc(), logger_, nft_, settings_);
    return *redirector_;
  }
  CaptureMechanism prepare(bool runsAsRoot = true) {
    return io_.run(redirector().prepare(runsAsRoot));
  }
  // Prepared as root, the start-up scripts forgotten.
  void prepared() {
    ASSERT_EQ(prepare(), CaptureMechanism::Redirector);
    nft_->clear();
  }
  bool redirect(std::optional<uid_t> user) { return io_.run(redirector().redirect(user)); }
  void remove() { io_.run(redirector().remove()); }
  RedirectRules rules() const {
    return {settings_.agentPort, common::kAgentUpstreamMark, settings_.aliveFor};
  }

  test::TempDir dir_;
  test::IoRunner io_;
  std::shared_ptr<test::RecordingLogger> logger_ = std::make_shared<test::RecordingLogger>();
  std::shared_ptr<test::FakeNftables> nft_ = std::make_shared<test::FakeNftables>();
  RedirectorSettings settings_;
  std::shared_ptr<Redirector> redirector_;
};

TEST_F(RedirectorTest, SaysAtStartWhatItCanDo) {
  const auto probe = redirectTableScript({8081, common::kAgentUpstreamMark, 30s}, std::nullopt);
  const auto removal = removeTableScript();
  const struct {
    const char* what;
    bool root;
    std::uint16_t port;
    const char* refused;  // the script nft refuses, by a part of it
    CaptureMechanism mechanism;
    std::vector<std::string> scripts;
  } cases[] = {
      {"root, and nftables takes the table: an old table goes, the probe comes and goes",
       true,
       8081,
       nullptr,
       CaptureMechanism::Redirector,
       {removal, probe, removal}},
      {"not root: nft is not even tried", false, 8081, nullptr, CaptureMechanism::None, {}},
      {"no nft program (nothing can be removed either)",
       true,
       8081,
       "delete table",
       CaptureMechanism::None,
       {removal}},
      {"a kernel without the nat table",
       true,
       8081,
       "type nat",
       CaptureMechanism::None,
       {removal, probe}},
      {"the transparent port setting is no port", true, 0, nullptr, CaptureMechanism::None, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    auto nft = std::make_shared<test::FakeNftables>();
    if (c.refused)
      nft->refuse(
          [part = std::string(c.refused)](const std::string& s) { return contains(s, part); });
    auto settings = settings_;
    settings.agentPort = c.port;
    settings.captureStatePath = dir.path() / common::kCaptureStateName;
    auto logger = std::make_shared<test::RecordingLogger>();
    auto redirector = std::make_shared<Redirector>(io_.ioc(), logger, nft, settings);
    EXPECT_EQ(io_.run(redirector->prepare(c.root)), c.mechanism);
    EXPECT_EQ(nft->scripts(), c.scripts);
    EXPECT_EQ(common::readCaptureState(settings.captureStatePath), c.mechanism)
        << "the record says so";
    EXPECT_TRUE(logger->hasInfo(c.mechanism == CaptureMechanism::Redirector ? "Capture: redirector"
                                                                            : "Capture: none ("));
    if (c.refused) {
      EXPECT_TRUE(logger->hasError("Error: refused")) << "with what nft said";
    }

    nft->clear();
    io_.run(redirector->shutdown());
    EXPECT_FALSE(std::filesystem::exists(settings.captureStatePath)) << "gone with the daemon";
    EXPECT_TRUE(nft->scripts().empty()) << "nothing was installed, nothing to remove";
  }
}

TEST_F(RedirectorTest, WithoutTheRedirectorEverySessionGoesOnUntouched) {
  ASSERT_EQ(prepare(false), CaptureMechanism::None);
  EXPECT_TRUE(redirect(1000)) << "the desktop proxy is the host's business";
  EXPECT_TRUE(redirect(std::nullopt));
  remove();
  EXPECT_TRUE(nft_->scripts().empty());
}

TEST_F(RedirectorTest, InstallsForTheUserRefreshesAndRemoves) {
  prepared();
  ASSERT_TRUE(redirect(1000));
  EXPECT_EQ(nft_->scripts().front(), redirectTableScript(rules(), 1000));
  const auto refresh = keepAliveScript(rules(), 1000);
  ASSERT_TRUE(test::eventually([&] { return nft_->scripts().size() >= 3; })) << "refreshed";
  for (std::size_t i = 1; i < nft_->scripts().size(); ++i) EXPECT_EQ(nft_->scripts()[i], refresh);

  remove();
  const auto afterRemoval = nft_->scripts();
  EXPECT_EQ(afterRemoval.back(), removeTableScript());
  // No refresh once removed: a late one would fail, and say so in the log.
  std::this_thread::sleep_for(settings_.refreshEvery * 5);
  EXPECT_EQ(nft_->scripts(), afterRemoval);
  remove();
  EXPECT_EQ(nft_->scripts(), afterRemoval) << "nothing left to remove";

  ASSERT_TRUE(redirect(1001)) << "the next session";
  EXPECT_EQ(nft_->scripts()[afterRemoval.size()], redirectTableScript(rules(), 1001));
  remove();
}

TEST_F(RedirectorTest, RefusesWhatItCannotDo) {
  prepared();
  EXPECT_FALSE(redirect(std::nullopt)) << "whose traffic would it be";
  EXPECT_TRUE(nft_->scripts().empty());
  EXPECT_TRUE(logger_->hasError("The session's user is unknown"));

  nft_->refuse([](const std::string& s) { return contains(s, "elements"); });
  EXPECT_FALSE(redirect(1000));
  EXPECT_TRUE(logger_->hasError("[Redirect] nft could not install the redirect (exit status 1)"));
  EXPECT_TRUE(logger_->hasError("Error: refused"));
}

TEST_F(RedirectorTest, ARemovalThatFailedIsTriedAgainAtTheNextEnd) {
  prepared();
  ASSERT_TRUE(redirect(1000));
  nft_->refuse([](const std::string& s) { return s == removeTableScript(); });
  remove();
  EXPECT_TRUE(logger_->hasError("nft could not remove the redirect"));
  nft_->refuse(nullptr);
  nft_->clear();
  io_.run(redirector().shutdown());
  EXPECT_EQ(nft_->scripts(), std::vector<std::string>{removeTableScript()});
}

}  // namespace
}  // namespace twk::daemon
