/*
 * Checks that a session record survives encoding to JSON and back, and that decode gives nothing,
 * not a partly filled record, for text that breaks a rule.
 */
#include "launcher/session_record.h"

#include <gtest/gtest.h>

namespace twk::daemon {
namespace {

TEST(SessionRecord, ReadsBackWhatItWroteAndNothingThatIsNotWhole) {
  SessionRecord r;
  r.templateId = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  // The quotes test the escaping, and the 123 ms in endsAt would be lost if the time were kept in
  // whole seconds.
  r.authToken = "tok \"quoted\"";
  r.endsAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'800'000'000'123));
  r.user = 1000;
  const auto back = SessionRecord::decode(r.encode());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->templateId, r.templateId);
  EXPECT_EQ(back->authToken, r.authToken);
  EXPECT_EQ(back->endsAt, r.endsAt);
  EXPECT_EQ(back->user, r.user);
  // Null says that there is no end or no user, but the member must still be present: the same text
  // without endsAt is refused below. Upper-case hex digits are accepted in the id, while braces
  // round it are not.
  const auto unlimited = SessionRecord::decode(
      R"({"templateId":"0F8FAD5B-D9CB-469F-A165-70867728950E","authToken":"","endsAt":null,"user":null})");
  ASSERT_TRUE(unlimited);
  EXPECT_FALSE(unlimited->endsAt);
  EXPECT_FALSE(unlimited->user);

  // The user 4294967296 is 2^32; cut to 32 bits it would become 0, which is root.
  const char* const refused[] = {
      R"({"templateId":"{0F8FAD5B-D9CB-469F-A165-70867728950E}","authToken":"","endsAt":null,"user":null})",
      R"({"templateId":"0F8FAD5B-D9CB-469F-A165-70867728950E","authToken":1,"endsAt":null,"user":null})",
      R"({"templateId":"0F8FAD5B-D9CB-469F-A165-70867728950E","authToken":"","endsAt":"soon","user":null})",
      R"({"templateId":"0F8FAD5B-D9CB-469F-A165-70867728950E","authToken":"","user":null})",
      // Past what the clock holds: arithmetic on it would overflow.
      R"({"templateId":"0F8FAD5B-D9CB-469F-A165-70867728950E","authToken":"","endsAt":9223372036854775807,"user":null})",
      R"({"templateId":"0F8FAD5B-D9CB-469F-A165-70867728950E","authToken":"","endsAt":-1,"user":null})",
      R"({"templateId":"0F8FAD5B-D9CB-469F-A165-70867728950E","authToken":"","endsAt":null,"user":-1})",
      R"({"templateId":"0F8FAD5B-D9CB-469F-A165-70867728950E","authToken":"","endsAt":null,"user":4294967296})",
      R"([])",
      "",
  };
  for (const char* text : refused) EXPECT_FALSE(SessionRecord::decode(text)) << text;
}

}  // namespace
}  // namespace twk::daemon
