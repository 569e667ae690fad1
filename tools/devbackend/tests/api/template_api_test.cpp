/*
 * Exercises the template endpoints: create, read, list in pages, change the duration, delete and
 * fetch motivation lines. The fixture signs one user up and `call` adds that user's token.
 * `create` and `page` build on it and check the status themselves. Bodies come from `wizardBody`,
 * whose length in minutes is what makes two templates different. Refusals are followed by a read
 * where it matters, to show that nothing was stored or changed, and a second user checks that
 * templates stay with their owner.
 */
#include <cctype>
#include <gtest/gtest.h>

#include <set>

#include "support/test_backend.h"

namespace twk::devbackend {
namespace {

using nlohmann::json;
using test_support::FakeClock;
using test_support::Reply;
using test_support::TestBackend;
using Verb = test_support::http::verb;

constexpr const char* kCreatePath = "/focus-session-templates/new/from-template";

// The body the new-session wizard sends for "working, 45 minutes".
json wizardBody(int minutes = 45) {
  json body = json::object();
  body["activityModes"] = {"WORKING"};
  // Empty lists are spelt `json::array()`, because assigning empty braces would give null.
  body["boundaryTypes"] = json::array();
  body["hardAllowUrls"] = json::array();
  body["hardBlockUrls"] = json::array();
  body["duration"] = {{"durationInMinutes", minutes}, {"infinite", false}};
  return body;
}

class TemplateApiTest : public ::testing::Test {
 protected:
  TemplateApiTest() : clock_(std::make_shared<FakeClock>()), backend_(clock_) {
    token_ = backend_.signUpAndLogIn("ann@example.com");
  }

  Reply call(Verb method, const std::string& path, const std::string& body = {}) {
    return backend_.withToken(method, path, token_, body);
  }

  // Only for templates that must be new: a repeated body answers "DUPLICATE" and fails the check
  // here, so the duplicate test sends its second request through `call`.
  std::string create(const json& body) {
    const Reply reply = call(Verb::post, kCreatePath, body.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json()["action"], "CREATED");
    return reply.json()["id"];
  }

  // Pages are numbered from 0.
  json page(int number, int size = 20) {
    const Reply reply = call(Verb::get, "/focus-session-templates?page=" + std::to_string(number) +
                                            "&size=" + std::to_string(size));
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json();
  }

  std::shared_ptr<FakeClock> clock_;
  TestBackend backend_;
  std::string token_;
};

TEST_F(TemplateApiTest, CreatedTemplatesKeepTheBodyWithIdAndIntent) {
  json body = wizardBody();
  // An optional field that `wizardBody` leaves out. It has to come back unchanged like the rest.
  body["comfortExceptions"] = {"MUSIC", "PODCASTS"};
  body["hardAllowUrls"] = {"docs.example.com"};
  const Reply created = call(Verb::post, kCreatePath, body.dump());
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = created.json()["id"];
  EXPECT_TRUE(test_support::isUuidV4(id)) << id;

  const Reply stored = call(Verb::get, "/focus-session-templates/" + id);
  ASSERT_EQ(stored.status, 200);
  // The stored template is exactly the body that was sent plus two fields set by the server. A
  // dropped or extra field fails the comparison.
  json expected = body;
  expected["id"] = id;
  expected["intent"] = "Working";
  EXPECT_EQ(stored.json(), expected);

  // The daemon hands the agent the id in upper case; it names the same template.
  std::string upper = id;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The reply must carry the id in its original lower case, as `expected` is the same object as
  // before.
  EXPECT_EQ(call(Verb::get, "/focus-session-templates/" + upper).json(), expected);
}

TEST_F(TemplateApiTest, TheSameDescriptionAgainIsADuplicate) {
  const std::string id = create(wizardBody());
  const Reply again = call(Verb::post, kCreatePath, wizardBody().dump());
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.json()["action"], "DUPLICATE");
  EXPECT_EQ(again.json()["id"], id);
  // The repeated request returned the first id and added no second entry.
  EXPECT_EQ(page(0).size(), 1u);
  create(wizardBody(46));  // a different length is a different template

  // Another user's identical template is not a duplicate.
  const std::string other = backend_.signUpAndLogIn("bob@example.com");
  // Sent with Bob's token, so duplicates are looked for per user and not across the whole store.
  const Reply theirs = backend_.withToken(Verb::post, kCreatePath, other, wizardBody().dump());
  EXPECT_EQ(theirs.json()["action"], "CREATED");
}

TEST_F(TemplateApiTest, ListedTemplatesCarryWhatTheHistoryReads) {
  const std::string id = create(wizardBody(45));
  json items = page(0);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["templateId"], id);
  EXPECT_EQ(items[0]["originalUserIntent"], "Working");
  // Null stands for a template that was never started.
  EXPECT_TRUE(items[0]["lastStarted"].is_null());
  EXPECT_EQ(items[0]["duration"], json::parse(R"({"durationInMinutes": 45, "infinite": false})"));

  // Created after the other one but never started, so it has to come second in the list below.
  const std::string older = create(wizardBody(30));
  clock_->advanceMs(5'000);
  const auto start =
      call(Verb::post, "/sessions/start", json({{"focusSessionTemplateId", id}}).dump());
  ASSERT_EQ(start.status, 200);
  items = page(0);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["templateId"], id) << "the started template comes first";
  // Equals the current time because the clock has not moved since the start. The 5 seconds added
  // before it set the start apart from the creation.
  EXPECT_EQ(items[0]["lastStarted"], clock_->now());
  EXPECT_EQ(items[1]["templateId"], older);
}

TEST_F(TemplateApiTest, PagesHoldTheRequestedNumberOfTemplates) {
  // Each length must differ, or the later requests would be duplicates and there would be fewer
  // than 25 templates.
  for (int minutes = 1; minutes <= 25; ++minutes) create(wizardBody(minutes));
  EXPECT_EQ(page(0).size(), 20u);
  EXPECT_EQ(page(1).size(), 5u);
  EXPECT_EQ(page(2).size(), 0u);
  // Page 2 with 10 per page begins after 20 templates, which leaves 5.
  EXPECT_EQ(page(2, 10).size(), 5u);
  // Without a query the first page comes back with 20 entries.
  EXPECT_EQ(call(Verb::get, "/focus-session-templates").json().size(), 20u);

  std::set<std::string> ids;
  for (int number = 0; number < 3; ++number) {
    // The pages give 10, 10 and 5 entries. An entry shown twice would take the place of another,
    // and the set would end up smaller than 25. The clock stands still during creation, so the
    // order cannot rest on time alone.
    for (const auto& item : page(number, 10)) ids.insert(item["templateId"].get<std::string>());
  }
  EXPECT_EQ(ids.size(), 25u) << "pages neither overlap nor skip";
}

TEST_F(TemplateApiTest, BadPagingIsRefused) {
  // Negative, non-numeric and empty values are refused, as are sizes of 0 and 101. The last page
  // number has 20 digits and does not fit into 64 bits, so it must be refused and not wrap around.
  for (const char* query : {"page=-1&size=20", "page=x&size=20", "page=0&size=0", "page=0&size=101",
                            "page=0&size=", "page=99999999999999999999"}) {
    const Reply reply = call(Verb::get, std::string("/focus-session-templates?") + query);
    EXPECT_EQ(reply.status, 400) << query;
    EXPECT_TRUE(reply.json().contains("message")) << query;
  }
}

TEST_F(TemplateApiTest, DurationsCanBeChanged) {
  const std::string id = create(wizardBody(45));
  const std::string path = "/focus-session-templates/" + id;
  // The patch body is the duration object itself, not wrapped in a "duration" field as in the
  // creation body.
  const Reply patched = call(Verb::patch, path, R"({"durationInMinutes": null, "infinite": true})");
  ASSERT_EQ(patched.status, 200) << patched.body;
  EXPECT_EQ(call(Verb::get, path).json()["duration"],
            json::parse(R"({"durationInMinutes": null, "infinite": true})"));
  // The list has to show the new duration too, not only the single template.
  EXPECT_EQ(page(0)[0]["duration"]["infinite"], true);

  // Broken JSON, a limited session without a length, a length of zero and an array are all
  // refused.
  for (const char* body : {"{", R"({"infinite": false})", R"({"durationInMinutes": 0})", "[]"}) {
    EXPECT_EQ(call(Verb::patch, path, body).status, 400) << body;
  }
  EXPECT_EQ(call(Verb::get, path).json()["duration"]["infinite"], true)
      << "refusals change nothing";
  // The body is valid here, so the 404 can only come from the unknown id.
  EXPECT_EQ(
      call(Verb::patch, "/focus-session-templates/unknown", R"({"durationInMinutes": 5})").status,
      404);
}

TEST_F(TemplateApiTest, DeletedTemplatesAreGone) {
  const std::string id = create(wizardBody());
  const std::string path = "/focus-session-templates/" + id;
  EXPECT_EQ(call(Verb::delete_, path).status, 200);
  EXPECT_EQ(call(Verb::get, path).status, 404);
  // Deleting again gives 404: the template is looked up first, and a missing one is reported.
  EXPECT_EQ(call(Verb::delete_, path).status, 404);
  EXPECT_TRUE(page(0).empty());
}

TEST_F(TemplateApiTest, OtherUsersTemplatesAreInvisible) {
  const std::string id = create(wizardBody());
  const std::string other = backend_.signUpAndLogIn("bob@example.com");
  const std::string path = "/focus-session-templates/" + id;
  EXPECT_EQ(backend_.withToken(Verb::get, path, other).status, 404);
  EXPECT_EQ(backend_.withToken(Verb::delete_, path, other).status, 404);
  EXPECT_TRUE(backend_.withToken(Verb::get, "/focus-session-templates", other).json().empty());
  // Bob's delete got a 404 and must not have removed Ann's template.
  EXPECT_EQ(call(Verb::get, path).status, 200);
}

TEST_F(TemplateApiTest, InvalidCreationBodiesAreRefused) {
  // The last row has a valid mode but lacks the lists and the duration, so a mode alone is not
  // enough.
  for (const char* body :
       {"", "{", "[]", R"({"activityModes": []})", R"({"activityModes": ["WORKING"]})"}) {
    const Reply reply = call(Verb::post, kCreatePath, body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_TRUE(reply.json().contains("message")) << body;
  }
  EXPECT_TRUE(page(0).empty());
}

TEST_F(TemplateApiTest, MotivationLinesAreAListOfContents) {
  const Reply reply =
      call(Verb::get, "/focus-session-templates/motivation/" + create(wizardBody()));
  ASSERT_EQ(reply.status, 200);
  const json lines = reply.json();
  ASSERT_TRUE(lines.is_array());
  // Without this check an empty list would pass, as the loop below would have nothing to test.
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) EXPECT_TRUE(line["content"].is_string());
}

}  // namespace
}  // namespace twk::devbackend
