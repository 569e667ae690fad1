#include "twk/common/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace twk::common {
namespace {

struct Case {
  const char* api;      // nullptr: unset
  const char* session;  // nullptr: unset
  std::string wantApi;
  std::string wantSession;
};

TEST(CommonSettings, DefaultsApplyWhereVariablesAreUnsetOrEmpty) {
  const std::string fallback = defaultApiBaseUrl();
  const Case cases[] = {
      {nullptr, nullptr, fallback, fallback},
      // An empty variable counts as unset, not as "no backend".
      {"", "", fallback, fallback},
      {"http://api.test:1", nullptr, "http://api.test:1", "http://api.test:1"},
      {"http://api.test:1", "https://sessions.test", "http://api.test:1", "https://sessions.test"},
      {nullptr, "https://sessions.test", fallback, "https://sessions.test"},
  };
  for (const auto& c : cases) {
    c.api ? ::setenv(kEnvApiBaseUrl, c.api, 1) : ::unsetenv(kEnvApiBaseUrl);
    c.session ? ::setenv(kEnvSessionBaseUrl, c.session, 1) : ::unsetenv(kEnvSessionBaseUrl);
    EXPECT_EQ(apiBaseUrl(), c.wantApi);
    EXPECT_EQ(sessionBaseUrl(), c.wantSession);
  }
  ::unsetenv(kEnvApiBaseUrl);
  ::unsetenv(kEnvSessionBaseUrl);
}

}  // namespace
}  // namespace twk::common
