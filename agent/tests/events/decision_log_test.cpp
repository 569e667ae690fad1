#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "events/decision_log.h"

namespace twk::agent {
namespace {

// An EventWriter into a pipe, and the decision objects that came out of it.
class DecisionLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0);
    writer_ = std::make_unique<EventWriter>(fds_[1]);
    log_ = std::make_unique<DecisionLog>(*writer_);
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

  std::vector<nlohmann::json> written() {
    char buf[8192];
    for (ssize_t n; (n = ::read(fds_[0], buf, sizeof buf)) > 0;)
      text_.append(buf, static_cast<std::size_t>(n));
    std::vector<nlohmann::json> out;
    for (std::size_t lf; (lf = text_.find('\n')) != std::string::npos; text_.erase(0, lf + 1)) {
      const std::string line = text_.substr(0, lf);
      EXPECT_TRUE(line.starts_with(kEventMarker)) << line;
      out.push_back(nlohmann::json::parse(line.substr(line.find('{'))));
    }
    return out;
  }

  int fds_[2] = {-1, -1};
  std::string text_;
  std::unique_ptr<EventWriter> writer_;
  std::unique_ptr<DecisionLog> log_;
};

TEST_F(DecisionLogTest, AlikeDecisionsBetweenFlushesAreOneLineWithTheirCount) {
  // A page with 200 blocked images, and the blocked page itself.
  for (int i = 0; i < 200; ++i)
    log_->note("blocked-resource", "img.blocked.test", "always-block", 1'800'000'000 + i / 100);
  log_->note("blocked", "img.blocked.test", "always-block", 1'800'000'005);
  EXPECT_TRUE(written().empty()) << "nothing before the flush";

  log_->flush();
  const auto lines = written();
  ASSERT_EQ(lines.size(), 2u);
  const nlohmann::json images = {{"actionType", "DECISION"},   {"time", 1'800'000'000},
                                 {"host", "img.blocked.test"}, {"verdict", "blocked-resource"},
                                 {"reason", "always-block"},   {"count", 200}};
  const nlohmann::json page = {{"actionType", "DECISION"},   {"time", 1'800'000'005},
                               {"host", "img.blocked.test"}, {"verdict", "blocked"},
                               {"reason", "always-block"},   {"count", 1}};
  EXPECT_EQ(lines[0], page);
  EXPECT_EQ(lines[1], images);

  log_->flush();
  EXPECT_TRUE(written().empty()) << "each decision is told once";
}

TEST_F(DecisionLogTest, BeyondItsItemsAFlushCountsTheRestInOneLine) {
  const std::size_t extra = 10;
  for (std::size_t i = 0; i < DecisionLog::kMaxItems + extra; ++i)
    log_->note("blocked", "site" + std::to_string(i) + ".test", "category:NEWS", 1'800'000'000);
  // Alike to an itemised one: still counted there.
  log_->note("blocked", "site0.test", "category:NEWS", 1'800'000'001);
  log_->flush();
  const auto lines = written();
  ASSERT_EQ(lines.size(), DecisionLog::kMaxItems + 1);
  int omitted = 0;
  for (const auto& l : lines) {
    if (l["verdict"] == "omitted") {
      ++omitted;
      EXPECT_EQ(l["count"], extra);
      EXPECT_EQ(l["host"], "");
    } else if (l["host"] == "site0.test") {
      EXPECT_EQ(l["count"], 2);
    }
  }
  EXPECT_EQ(omitted, 1);
}

TEST_F(DecisionLogTest, OverlongHostsAndReasonsAreCut) {
  log_->note("failed", std::string(10000, 'h'), std::string(10000, 'r'), 1'800'000'000);
  log_->flush();
  const auto lines = written();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["host"].get<std::string>().size(), DecisionLog::kMaxHostLength);
  EXPECT_EQ(lines[0]["reason"].get<std::string>().size(), DecisionLog::kMaxReasonLength);
}

}  // namespace
}  // namespace twk::agent
