#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proxy/transparent/splice_choice.h"

namespace twk::agent::transparent {
namespace {

Policy policy() {
  static const CategoryTable table = CategoryTable::fromJson(
      {{"categories", {{"SOCIAL_MEDIA", {"social.test"}}, {"VIDEO", {"video.test"}}}}});
  SessionTemplate t;
  t.activityModes = {"WORKING"};
  t.hardBlockUrls = {"blocked.test", "docs.test/private"};
  return Policy::fromTemplate(t, table);
}

ClientHello hello(bool encrypted = false) { return {std::nullopt, encrypted}; }

TEST(SpliceChoice, ByNameEncryptionAndIgnoredHosts) {
  const Policy p = policy();
  const IgnoreHosts ignored({R"(^ignored\.test$)", R"(^\[2001:db8::1\]$)"});
  struct Case {
    const char* what;
    std::string name;
    bool encrypted;
    TlsHandling handling;
  };
  const std::vector<Case> cases = {
      {"an allowed name asks the site first", "allowed.test", false, TlsHandling::Probe},
      {"an address without a name likewise", "192.0.2.20", false, TlsHandling::Probe},
      {"a blocked name", "www.blocked.test", false, TlsHandling::Intercept},
      {"a name blocked on one path", "docs.test", false, TlsHandling::Intercept},
      {"a blocked category", "m.video.test", false, TlsHandling::Intercept},
      {"an encrypted hello shows a name that is not the real one", "allowed.test", true,
       TlsHandling::Intercept},
      {"an ignored host", "ignored.test", false, TlsHandling::Splice},
      {"an ignored IPv6 address, bracketed as CONNECT writes it", "2001:db8::1", false,
       TlsHandling::Splice},
      {"even an ignored host's encrypted hello hides another", "ignored.test", true,
       TlsHandling::Intercept},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chooseTlsHandling(p, ignored, hello(c.encrypted), c.name, 443), c.handling) << c.what;
}

TEST(SpliceChoice, NeverWhenTheCertificateCoversABlockedName) {
  const Policy p = policy();
  struct Case {
    const char* what;
    std::vector<std::string> names;
    bool splice;
  };
  const std::vector<Case> cases = {
      {"only the name asked for", {"allowed.test"}, true},
      {"no names at all", {}, true},
      {"a shared certificate naming a blocked site", {"allowed.test", "blocked.test"}, false},
      {"a subdomain of a blocked site", {"allowed.test", "cdn.blocked.test"}, false},
      {"a wildcard over a blocked site", {"allowed.test", "*.test"}, false},
      {"a wildcard over a blocked category", {"allowed.test", "*.social.test"}, false},
      {"a wildcard over a site blocked on one path", {"*.test"}, false},
      {"a wildcard over allowed names", {"allowed.test", "*.allowed.test"}, true},
      {"the common name counts as much", {"allowed.test", "Video.Test"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(certificateAllowsSplice(p, c.names), c.splice) << c.what;
}

}  // namespace
}  // namespace twk::agent::transparent
