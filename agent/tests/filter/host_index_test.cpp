#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filter/host_index.h"
#include "filter/policy.h"

namespace twk::agent {
namespace {

// Odd names too: a look-up by suffix must agree with matching the names' ends.
const std::vector<std::string> kHosts = {"example.test",    "a.example.test", ".test",
                                         "b..example.test", "192.0.2.1",      "test.example"};

TEST(HostIndex, SuffixLookUpAgreesWithMatchingTheEnds) {
  HostIndex index;
  for (std::size_t i = 0; i < kHosts.size(); ++i)
    index.add(kHosts[i], "", static_cast<HostIndex::Value>(i));
  index.finish();
  for (const char* request :
       {"example.test", "x.a.example.test", "notexample.test", "x..test", "test", "b..example.test",
        "..example.test", "1.192.0.2.1", "0.2.1", "example", "", "."}) {
    const bool expected = std::any_of(kHosts.begin(), kHosts.end(), [&](const std::string& h) {
      return hostMatches(h, request);
    });
    EXPECT_EQ(index.anyAtOrAbove(request), expected) << request;
    EXPECT_EQ(index.wholeAtOrAbove(request), expected) << request;
  }
  const auto below = [&](std::string_view domain) {
    const auto hosts = index.hostsOneLabelBelow(domain);
    return std::vector<std::string>(hosts.begin(), hosts.end());
  };
  EXPECT_EQ(below("example.test"), (std::vector<std::string>{"a.example.test"}));
  EXPECT_EQ(below("test"), (std::vector<std::string>{"example.test"}));  // not ".test"
  EXPECT_EQ(below(".example.test"), (std::vector<std::string>{"b..example.test"}));
  EXPECT_TRUE(below("a.example.test").empty());
  EXPECT_TRUE(below("").empty());
}

TEST(HostIndex, OneEntryGivenTwiceIsMergedOnce) {
  std::vector<std::pair<HostIndex::Value, HostIndex::Value>> merges;
  HostIndex index([&](HostIndex::Value first, HostIndex::Value later) {
    merges.emplace_back(first, later);
    return first + later;
  });
  index.add("site.test", "/a", 1);
  index.add("site.test", "", 10);
  index.add("site.test", "/a", 2);
  index.add("site.test", "/ab", 100);
  index.add("site.test", "", 20);
  index.finish();
  EXPECT_EQ(merges.size(), 2u);
  EXPECT_EQ(index.mostSpecific("site.test", "/a/1"), 3u);
  EXPECT_EQ(index.mostSpecific("site.test", "/ab"), 100u);
  EXPECT_EQ(index.mostSpecific("x.site.test", "/b"), 30u);
  EXPECT_EQ(index.smallestMatching("site.test", "/ab"), 3u);
  EXPECT_EQ(index.mostSpecific("other.test", "/a"), std::nullopt);
}

}  // namespace
}  // namespace twk::agent
