#include <gtest/gtest.h>

#include <unistd.h>

#include "events/event_writer.h"

namespace twk::agent {
namespace {

TEST(EventLine, IsTheMarkerAndOneCompactObject) {
  EXPECT_EQ(formatEventLine({{"actionType", "START_SESSION"}, {"type", "SUCCESS"}}),
            "[ Agent ] Received: {\"actionType\":\"START_SESSION\",\"type\":\"SUCCESS\"}\n");
  // Line breaks inside values are escaped, so one event stays one line.
  auto line = formatEventLine({{"message", "two\nlines"}});
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(EventLine, StaysBelowTheDaemonsCutAndRemainsValidJson) {
  std::string accented;
  for (int i = 0; i < 40000; ++i) accented += "\xC3\xA9";  // two-byte characters must not be split
  for (const std::string& text : {std::string(70000, 'x'), accented}) {
    auto line =
        formatEventLine({{"actionType", "X"}, {"type", "ERROR"}, {"code", "C"}, {"message", text}});
    EXPECT_LT(line.size(), 65536u);
    auto parsed = nlohmann::json::parse(line.substr(line.find('{')));
    EXPECT_EQ(parsed["code"], "C");
    EXPECT_EQ(parsed["type"], "ERROR");
  }
}

TEST(InfoLine, NeverLooksLikeAnEvent) {
  auto line = formatInfoLine("connected {\"x\":1}\r\nmore\x1b[2J");
  EXPECT_EQ(line.find('{'), std::string::npos);
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_EQ(line.find('\x1b'), std::string::npos)
      << "a terminal escape from outside reaches the log";
}

TEST(EventWriter, WritesWholeLinesFromManyThreads) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EventWriter writer(fds[1]);
  std::string reader;
  std::thread drain([&] {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
      reader.append(buf, static_cast<std::size_t>(n));
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        writer.sessionError("T" + std::to_string(t), std::string(5000, 'a' + t));
    });
  }
  for (auto& w : writers) w.join();
  ::close(fds[1]);
  drain.join();
  ::close(fds[0]);
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < reader.size()) {
    auto end = reader.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    auto line = reader.substr(start, end - start);
    ASSERT_EQ(line.rfind(std::string(kEventMarker), 0), 0u);
    EXPECT_NO_THROW(nlohmann::json::parse(line.substr(kEventMarker.size())));
    ++count;
    start = end + 1;
  }
  EXPECT_EQ(count, 200u);
}

}  // namespace
}  // namespace twk::agent
