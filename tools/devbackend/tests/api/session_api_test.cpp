/*
 * Follows a focus session through its life over HTTP: created from a template, live, ended by a
 * stop or by running out of time, then waiting for a rating. The fixture signs one user up and its
 * helpers send that user's token, so `createTemplate` feeds `start` and `get` reads the state
 * back. `/sessions/status` shows the live session and `/sessions/unrated/last` the ended one. Both
 * answer 200 with an empty body when there is nothing to show, so most checks compare bodies
 * rather than statuses.
 */
#include <gtest/gtest.h>

#include "support/test_backend.h"

namespace twk::devbackend {
namespace {

using nlohmann::json;
using test_support::FakeClock;
using test_support::TestBackend;
using Verb = test_support::http::verb;

// The mode and field chosen here give the intent "Studying: Law" that a test below expects.
json templateBody(int minutes) {
  return {{"activityModes", {"STUDYING"}},
          {"studyField", "LAW"},
          {"boundaryTypes", json::array()},
          {"hardAllowUrls", json::array()},
          {"hardBlockUrls", {"news.example"}},
          {"duration", {{"durationInMinutes", minutes}, {"infinite", false}}}};
}

class SessionApiTest : public ::testing::Test {
 protected:
  // `clock_` is declared before `backend_` and so is built first. The token needs a running
  // backend and is fetched in the body.
  SessionApiTest() : clock_(std::make_shared<FakeClock>()), backend_(clock_) {
    token_ = backend_.signUpAndLogIn("ann@example.com");
  }

  std::string createTemplate(int minutes = 25) {
    const auto reply = backend_.withToken(Verb::post, "/focus-session-templates/new/from-template",
                                          token_, templateBody(minutes).dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json().at("id").get<std::string>();
  }

  // Returns the whole reply, which holds the session id, the template id and the start time, so
  // that tests can compare it with the later status.
  json start(const std::string& templateId) {
    const auto reply = backend_.withToken(Verb::post, "/sessions/start", token_,
                                          json({{"focusSessionTemplateId", templateId}}).dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json();
  }

  // Also used for `/sessions/stop`, which is a GET although it changes state.
  test_support::Reply get(const std::string& path) {
    return backend_.withToken(Verb::get, path, token_);
  }

  std::shared_ptr<FakeClock> clock_;
  TestBackend backend_;
  std::string token_;
};

TEST_F(SessionApiTest, NoLiveSessionIsAnEmpty200) {
  for (const char* path : {"/sessions/status", "/sessions/unrated/last"}) {
    const auto reply = get(path);
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_EQ(reply.body, "") << path;
  }
}

TEST_F(SessionApiTest, AStartedSessionIsLiveUntilStoppedAndThenWaitsForItsRating) {
  const std::string templateId = createTemplate(25);
  const json started = start(templateId);

  const auto status = get("/sessions/status");
  ASSERT_EQ(status.status, 200);
  const json live = status.json();
  // The status must repeat the start reply field by field, with no values computed anew.
  EXPECT_EQ(live, started);
  EXPECT_EQ(live["focusSessionTemplateId"], templateId);
  // A session gets an id of its own, since one template can be started many times.
  EXPECT_NE(live["focusSessionId"], templateId);
  EXPECT_EQ(live["intent"], "Studying: Law");
  EXPECT_EQ(live["duration"], json::parse(R"({"durationInMinutes": 25, "infinite": false})"));
  EXPECT_TRUE(test_support::matchesShape(live["startTime"], "9999-99-99T99:99:99.999Z"))
      << live["startTime"];
  // An exact time can be expected because this test never advances the clock.
  EXPECT_EQ(live["startTime"], "2027-01-15T08:00:00.000Z");

  // The client stops with the header spelt in upper case.
  const auto stop = backend_.request(Verb::get, "/sessions/stop", "",
                                     {{"TWKTOKEN", token_}, {"Content-Type", "application/json"}});
  EXPECT_EQ(stop.status, 200);
  EXPECT_EQ(get("/sessions/status").body, "");
  // The whole reply is compared, so it must hold the session id and nothing else.
  EXPECT_EQ(get("/sessions/unrated/last").json(),
            json({{"focusSessionId", live["focusSessionId"]}}));

  // The rating is part of the path. Once it is accepted, the session no longer shows up as
  // unrated.
  const std::string rate = "/sessions/rate/" + live["focusSessionId"].get<std::string>() + "/5";
  EXPECT_EQ(backend_.withToken(Verb::post, rate, token_).status, 200);
  EXPECT_EQ(get("/sessions/unrated/last").body, "");
}

TEST_F(SessionApiTest, StoppingTwiceIsHarmless) {
  start(createTemplate());
  EXPECT_EQ(get("/sessions/stop").status, 200);
  // No session is live any more at the second stop, and the answer is still 200.
  EXPECT_EQ(get("/sessions/stop").status, 200);
}

TEST_F(SessionApiTest, ASessionEndsWhenItsTimeRunsOut) {
  start(createTemplate(25));
  // 25 minutes are 1,500,000 ms. The session is live at 1,499,999 and over at 1,500,000, so the
  // end itself no longer belongs to it.
  clock_->advanceMs(25 * 60 * 1000 - 1);
  EXPECT_NE(get("/sessions/status").body, "");
  clock_->advanceMs(1);
  EXPECT_EQ(get("/sessions/status").body, "");
  // Nobody called stop, yet the session that ran out waits for a rating like a stopped one.
  EXPECT_NE(get("/sessions/unrated/last").body, "");
}

TEST_F(SessionApiTest, AnUnlimitedSessionStaysLive) {
  const auto reply =
      backend_.withToken(Verb::post, "/focus-session-templates/new/from-template", token_,
                         R"({"activityModes": ["WORKING"], "boundaryTypes": [], "hardAllowUrls": [],
          "hardBlockUrls": [], "duration": {"durationInMinutes": null, "infinite": true}})");
  ASSERT_EQ(reply.status, 200);
  start(reply.json()["id"]);
  // 30 days are 2,592,000,000 ms, more than a 32-bit int can hold, so the product starts with a
  // long long.
  clock_->advanceMs(30LL * 24 * 3600 * 1000);
  const auto status = get("/sessions/status");
  EXPECT_EQ(status.json()["duration"]["infinite"], true);
  // Without a study field the intent is the mode alone, with no colon after it.
  EXPECT_EQ(status.json()["intent"], "Working");
}

TEST_F(SessionApiTest, RatingsTakeOptionalFeedbackAndRefuseBadInput) {
  const json live = start(createTemplate());
  const std::string id = live["focusSessionId"];
  EXPECT_EQ(get("/sessions/stop").status, 200);

  // The first five rows spoil the rating: 0 and 6 lie just outside 1 to 5, and the others are not
  // whole numbers. The last three keep a valid 3 and spoil the body instead: broken JSON, feedback
  // that is no text, and an array in place of an object.
  const std::pair<std::string, std::string> bad[] = {
      {"/sessions/rate/" + id + "/0", ""},
      {"/sessions/rate/" + id + "/6", ""},
      {"/sessions/rate/" + id + "/x", ""},
      {"/sessions/rate/" + id + "/4.5", ""},
      {"/sessions/rate/" + id + "/", ""},
      {"/sessions/rate/" + id + "/3", "{"},
      {"/sessions/rate/" + id + "/3", R"({"feedback": 7})"},
      {"/sessions/rate/" + id + "/3", R"(["feedback"])"},
  };
  for (const auto& [path, body] : bad) {
    const auto reply = backend_.withToken(Verb::post, path, token_, body);
    EXPECT_EQ(reply.status, 400) << path << " " << body;
    EXPECT_TRUE(reply.json().contains("message"));
  }
  EXPECT_NE(get("/sessions/unrated/last").body, "") << "a refused rating records nothing";

  const auto unknown = backend_.withToken(Verb::post, "/sessions/rate/no-such-session/3", token_);
  EXPECT_EQ(unknown.status, 404);

  // The same session takes a valid rating after eight refusals, so none of them used it up.
  const auto rated = backend_.withToken(Verb::post, "/sessions/rate/" + id + "/3", token_,
                                        R"({"feedback": "Focused most of the time"})");
  EXPECT_EQ(rated.status, 200) << rated.body;
  EXPECT_EQ(get("/sessions/unrated/last").body, "");
}

TEST_F(SessionApiTest, StartNeedsAKnownTemplate) {
  // A well-formed id that matches no template gives 404. A missing id, one of the wrong type or a
  // body that is not JSON gives 400.
  const std::pair<std::string, int> cases[] = {
      {R"({"focusSessionTemplateId": "00000000-0000-4000-8000-000000000000"})", 404},
      {R"({})", 400},
      {R"({"focusSessionTemplateId": 12})", 400},
      {"nope", 400},
  };
  for (const auto& [body, status] : cases) {
    const auto reply = backend_.withToken(Verb::post, "/sessions/start", token_, body);
    EXPECT_EQ(reply.status, status) << body;
    EXPECT_TRUE(reply.json().contains("message")) << body;
  }
  // None of the failed starts may leave a live session behind.
  EXPECT_EQ(get("/sessions/status").body, "");
}

TEST_F(SessionApiTest, UsersSeeOnlyTheirOwnSessions) {
  const json live = start(createTemplate());
  const std::string other = backend_.signUpAndLogIn("bob@example.com");
  EXPECT_EQ(backend_.withToken(Verb::get, "/sessions/status", other).body, "");
  // Bob has no session of his own, so his stop answers 200 and must change nothing.
  EXPECT_EQ(backend_.withToken(Verb::get, "/sessions/stop", other).status, 200);
  EXPECT_NE(get("/sessions/status").body, "") << "bob's stop leaves ann's session running";
  const std::string rate = "/sessions/rate/" + live["focusSessionId"].get<std::string>() + "/1";
  // Another user's session gets the same 404 as an unknown one, which does not reveal that it
  // exists.
  EXPECT_EQ(backend_.withToken(Verb::post, rate, other).status, 404);
  const std::string templateId = live["focusSessionTemplateId"];
  // Templates are private as well: Ann's template id cannot be used to start a session for Bob.
  EXPECT_EQ(backend_
                .withToken(Verb::post, "/sessions/start", other,
                           json({{"focusSessionTemplateId", templateId}}).dump())
                .status,
            404);
}

}  // namespace
}  // namespace twk::devbackend
