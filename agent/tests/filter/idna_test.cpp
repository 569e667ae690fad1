#include <gtest/gtest.h>

#include "filter/idna.h"

namespace twk::agent {
namespace {

TEST(Idna, WritesHostsAsBrowsersSendThem) {
  struct Case {
    const char* host;
    std::optional<std::string> aLabels;
  };
  const std::vector<Case> cases = {
      {"nëws.example", "xn--nws-jma.example"},
      {"NËWS.Example", "xn--nws-jma.example"},  // the IDNA mapping lower-cases non-ASCII too
      {"münchen.de", "xn--mnchen-3ya.de"},
      {"bücher。example", "xn--bcher-kva.example"},  // an ideographic full stop separates labels
      {"faß.de", "xn--fa-hia.de"},                   // kept apart from fass.de, as browsers do
      {"news.ëxample.com", "news.xn--xample-ova.com"},
      {"xn--nws-jma.example", "xn--nws-jma.example"},
      {"XN--NWS-JMA.Example", "xn--nws-jma.example"},
      {"Example.COM", "example.com"},
      // ASCII labels the IDNA rules refuse but real hosts use stay as they are.
      {"rr3---sn-abc.googlevideo.com", "rr3---sn-abc.googlevideo.com"},
      {"a_b.example", "a_b.example"},
      {"rr3---sn.bücher.de", "rr3---sn.xn--bcher-kva.de"},
      {"xn--zz.example", std::nullopt},    // no valid Punycode
      {"-ëxample.com", std::nullopt},      // a hyphen may not begin a label
      {"\xff\xfe.example", std::nullopt},  // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(toALabels(c.host), c.aLabels) << c.host;
}

TEST(Idna, ShowsHostsInUnicode) {
  EXPECT_EQ(toDisplayHost("xn--nws-jma.example"), "nëws.example");
  EXPECT_EQ(toDisplayHost("news.xn--xample-ova.com"), "news.ëxample.com");
  EXPECT_EQ(toDisplayHost("example.com"), "example.com");
  EXPECT_EQ(toDisplayHost("xn--zz.example"), "xn--zz.example");
}

}  // namespace
}  // namespace twk::agent
