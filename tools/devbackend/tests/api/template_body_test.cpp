/*
 * Feeds JSON bodies to parseTemplateBody and parseDuration and checks which side of the returned
 * variant comes back: the checked value, or a text saying why the input was refused. Tables of
 * cases cover the derived intent and the refusals, and baseBody supplies a valid starting point
 * for the tests that change a single entry. Canonical texts are compared with one another rather
 * than with a fixed spelling, so their format may change as long as equal choices stay equal.
 */
#include "api/template_body.h"

#include <gtest/gtest.h>

namespace twk::devbackend {
namespace {

using nlohmann::json;

json baseBody() {
  return json::parse(R"({"activityModes": ["WORKING"], "boundaryTypes": [], "hardAllowUrls": [],
                         "hardBlockUrls": [], "duration": {"durationInMinutes": 45,
                         "infinite": false}})");
}

TEST(TemplateBodyTest, IntentFollowsTheChoices) {
  struct Case {
    const char* body;
    const char* intent;
  };
  // Some cases leave out boundaryTypes, and none names the URL lists, so these keys must stay
  // optional. MEDICINE has to become "Medicine & Health", which recasing the key could not give,
  // and comfortExceptions must leave the intent untouched.
  const Case cases[] = {
      {R"({"activityModes": ["WORKING"], "boundaryTypes": []})", "Working"},
      {R"({"activityModes": ["STUDYING"], "studyField": "LAW", "boundaryTypes": []})",
       "Studying: Law"},
      {R"({"activityModes": ["STUDYING"], "studyField": "MEDICINE"})",
       "Studying: Medicine & Health"},
      {R"({"activityModes": ["RELAXING"], "boundaryTypes": ["SOCIAL_MEDIA", "NEWS"]})",
       "Relaxing: blocking social media, news"},
      {R"({"activityModes": ["CREATIVE"], "comfortExceptions": ["MUSIC"]})", "Creative"},
  };
  for (const auto& c : cases) {
    json body = json::parse(c.body);
    body["duration"] = {{"durationInMinutes", nullptr}, {"infinite", true}};
    const auto parsed = parseTemplateBody(body);
    // The streamed message is evaluated only on failure, so std::get<std::string> does not throw
    // for a body that parsed.
    ASSERT_TRUE(std::holds_alternative<TemplateBody>(parsed))
        << c.body << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<TemplateBody>(parsed).intent, c.intent) << c.body;
  }
}

TEST(TemplateBodyTest, InvalidBodiesAreRefusedWithTheirReason) {
  struct Case {
    const char* key;
    json value;  // null removes the key
    const char* reason;
  };
  // In the nested braces, a list made up of pairs that start with a text becomes a JSON object, so
  // {{"infinite", false}} is an object; lists are spelled json::array to avoid that reading.
  const Case cases[] = {
      {"activityModes", nullptr, "\"activityModes\" is required"},
      {"activityModes", json::array(), "must not be empty"},
      {"activityModes", json::array({"SLEEPING"}), "unknown value: SLEEPING"},
      {"activityModes", "WORKING", "must be a list of texts"},
      {"studyField", "ASTROLOGY", "\"studyField\""},
      {"studyField", 3, "\"studyField\""},
      {"comfortExceptions", json::array({1}), "\"comfortExceptions\" must be a list of texts"},
      {"boundaryTypes", json::array({"CATS"}), "unknown value: CATS"},
      {"hardAllowUrls", json::object(), "\"hardAllowUrls\" must be a list of texts"},
      {"hardBlockUrls", json::array({nullptr}), "\"hardBlockUrls\" must be a list of texts"},
      {"duration", nullptr, "\"duration\" is required"},
      {"duration", 25, "\"duration\" must be an object"},
      {"duration", {{"infinite", false}}, "\"durationInMinutes\" is required"},
      {"duration", {{"durationInMinutes", "25"}}, "must be a whole number"},
      {"duration", {{"durationInMinutes", 2.5}}, "must be a whole number"},
      {"duration", {{"durationInMinutes", 0}, {"infinite", false}}, "between 1 and"},
      {"duration", {{"durationInMinutes", -5}}, "between 1 and"},
      {"duration", {{"durationInMinutes", 10}, {"infinite", "true"}}, "\"infinite\" must be"},
  };
  for (const auto& c : cases) {
    // A fresh valid body for each case leaves the changed key as the one possible cause of the
    // refusal.
    json body = baseBody();
    if (c.value.is_null()) {
      body.erase(c.key);
    } else {
      body[c.key] = c.value;
    }
    const auto parsed = parseTemplateBody(body);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << body.dump();
    // A substring is enough, so the wording around the reason may change without breaking the
    // table.
    EXPECT_NE(std::get<std::string>(parsed).find(c.reason), std::string::npos)
        << body.dump() << " -> " << std::get<std::string>(parsed);
  }
  EXPECT_TRUE(std::holds_alternative<std::string>(parseTemplateBody(json::array())));
}

TEST(TemplateBodyTest, EqualChoicesGiveEqualCanonicalText) {
  // Differs from baseBody in key order, in a missing boundaryTypes, in an empty comfortExceptions
  // and in an unknown key; none of these may reach the canonical text.
  json reordered = json::parse(R"({"duration": {"infinite": false, "durationInMinutes": 45},
      "hardBlockUrls": [], "hardAllowUrls": [], "activityModes": ["WORKING"],
      "comfortExceptions": [], "extra": "ignored"})");
  const auto a = std::get<TemplateBody>(parseTemplateBody(baseBody()));
  const auto b = std::get<TemplateBody>(parseTemplateBody(reordered));
  EXPECT_EQ(a.canonical, b.canonical);

  json longer = baseBody();
  longer["duration"]["durationInMinutes"] = 46;
  EXPECT_NE(std::get<TemplateBody>(parseTemplateBody(longer)).canonical, a.canonical);
  json blocking = baseBody();
  // The braces make a one-element array here, not a plain text, which the parser would refuse.
  blocking["hardBlockUrls"] = {"example.com"};
  EXPECT_NE(std::get<TemplateBody>(parseTemplateBody(blocking)).canonical, a.canonical);
}

TEST(TemplateBodyTest, DurationsWriteInTheClientsForm) {
  // The 25 minutes must be dropped once infinite is true: toJson writes null for them and lengthMs
  // tests false.
  const auto unlimited =
      std::get<CheckedDuration>(parseDuration({{"durationInMinutes", 25}, {"infinite", true}}));
  EXPECT_EQ(unlimited.toJson(), json::parse(R"({"durationInMinutes": null, "infinite": true})"));
  EXPECT_FALSE(unlimited.lengthMs());
  // Leaving out "infinite" means false, and 45 minutes come to 2,700,000 ms.
  const auto limited = std::get<CheckedDuration>(parseDuration({{"durationInMinutes", 45}}));
  EXPECT_EQ(limited.toJson(), json::parse(R"({"durationInMinutes": 45, "infinite": false})"));
  EXPECT_EQ(limited.lengthMs(), 45 * 60 * 1000);
}

}  // namespace
}  // namespace twk::devbackend
