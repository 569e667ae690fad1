/*
 * Checks the JSON frames of the protocol: commands with an action and a payload, responses, and
 * events that carry a line of text. Valid and damaged text goes through decode, and what is
 * accepted is encoded and decoded again to see that nothing changed. Payload values have a kind of
 * their own, and StartPayload is read from a payload encoded back to text, so the number rules of
 * PayloadValue decide what a START accepts. Decoders answer bad input with an empty optional.
 */
#include "protocol/wire_protocol.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

namespace twk::daemon {
namespace {

using Kind = PayloadValue::Kind;

TEST(Command, DecodesOnlyWellFormedFrames) {
  struct Case {
    const char* frame;
    bool ok;
  };
  // Member names are matched by case, extra members are ignored, and the payload must be an object
  // even when it has nothing to say.
  const Case cases[] = {
      {R"({"action":"GET_CERT","payload":{}})", true},
      {R"({"action":"STOP","payload":{"please":"true"},"extra":[1]})", true},
      {R"({"Action":"START","payload":{}})", false},
      {R"({"action":"START"})", false},
      {R"({"action":null,"payload":{}})", false},
      {R"({"action":"START","payload":null})", false},
      {R"({"action":7,"payload":{}})", false},
      {R"({"action":"START","payload":[]})", false},
      {R"(["action","payload"])", false},
      {R"("just text")", false},
      {"not json", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Command::decode(c.frame).has_value(), c.ok) << c.frame;
}

// Deeper nesting is refused whole: not recursed into, not kept shortened.
TEST(Command, RefusesNestingBeyondTheBound) {
  const auto arrays = [](int levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  // objects(2) gives {"a":{"a":null}}; the null is needed because a member must have a value,
  // while the innermost array may be empty.
  const auto objects = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += R"({"a":)";
    s += "null";
    return s + std::string(levels, '}');
  };
  // The frame's object and its payload are the first two levels.
  const auto frame = [](const std::string& value) {
    return R"({"action":"GET_CERT","payload":{"v":)" + value + "}}";
  };
  // A value nested this deep brings the whole frame to exactly kMaxJsonDepth, so inner and inner +
  // 1 test both sides of the bound.
  const int inner = kMaxJsonDepth - 2;
  const struct {
    std::string frame;
    bool ok;
  } cases[] = {
      {frame(arrays(inner)), true},
      {frame(arrays(inner + 1)), false},
      {frame(objects(inner)), true},
      {frame(objects(inner + 1)), false},
      // Siblings do not add up.
      {frame("[" + arrays(inner - 1) + "," + objects(inner - 1) + "]"), true},
      {frame("[" + arrays(inner - 1) + "," + arrays(inner) + "]"), false},
      {frame(arrays(20000)), false},
      {frame(objects(20000)), false},
      {std::string(1 << 20, '['), false},
      // Brackets inside a string are text, however many.
      {frame("\"" + std::string(20000, '[') + "\""), true},
  };
  for (const auto& c : cases) {
    const auto decoded = Command::decode(c.frame);
    // Frames here reach a megabyte, so a failure prints only the start.
    EXPECT_EQ(decoded.has_value(), c.ok) << c.frame.substr(0, 120);
    if (!decoded) continue;
    const auto again = decoded->encode();
    ASSERT_TRUE(again);
    EXPECT_EQ(Command::decode(*again)->payload, decoded->payload);
  }
  // The nesting sits in the member x and not in Message, so the bound has to cover the whole
  // response.
  const std::string deepReply = R"({"Action":"X","Success":true,"x":)" + arrays(20000) + "}";
  EXPECT_FALSE(Response::decode(deepReply));
}

// A number that is whole and fits a signed 64-bit integer becomes Int however it is written, so
// 2.0 and 1e3 are Int. 9223372036854775808 is 2^63, one past the largest such integer, and falls
// through to Double; its negative still fits exactly.
TEST(PayloadValue, TriesTheCasesInOrder) {
  const auto c = Command::decode(
      R"({"action":"X","payload":{"nested":{"a":[1,2.5,"x",null,true]},"big":9223372036854775808,)"
      R"("two":2.0,"k":1e3,"neg":-9223372036854775808,"f":false}})");
  ASSERT_TRUE(c);
  const auto& nested = c->payload.at("nested");
  ASSERT_EQ(nested.kind(), Kind::Object);
  const auto& a = nested.asObject().at("a").asArray();
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0].kind(), Kind::Int);
  EXPECT_EQ(a[1].kind(), Kind::Double);
  EXPECT_EQ(a[2].kind(), Kind::String);
  EXPECT_EQ(a[3].kind(), Kind::Null);
  EXPECT_EQ(a[4].kind(), Kind::Bool);
  EXPECT_EQ(c->payload.at("big").kind(), Kind::Double);
  EXPECT_EQ(c->payload.at("two").kind(), Kind::Int);
  EXPECT_EQ(c->payload.at("k").asInt(), 1000);
  EXPECT_EQ(c->payload.at("neg").asInt(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(c->payload.at("f").kind(), Kind::Bool);
}

TEST(StartPayload, ReadsThroughThePayloadCoding) {
  struct Case {
    const char* payload;
    bool ok;
    bool resume = false;
  };
  // Only the types are checked at this level: a template of "x", an empty token and a duration of
  // -1 all pass. A resume of null counts as absent, which means false.
  const Case cases[] = {
      {R"({"focusSessionTemplate":"x","authToken":"t","durationSeconds":1500})", true},
      {R"({"focusSessionTemplate":"x","authToken":"t","durationSeconds":1500.0})", true},
      {R"({"focusSessionTemplate":"x","authToken":"","durationSeconds":-1,"more":1})", true},
      {R"({"focusSessionTemplate":"x","authToken":"t","durationSeconds":60,"resume":true})", true,
       true},
      {R"({"focusSessionTemplate":"x","authToken":"t","durationSeconds":60,"resume":false})", true},
      {R"({"focusSessionTemplate":"x","authToken":"t","durationSeconds":60,"resume":null})", true},
      // A resume the daemon cannot be sure of is no START at all.
      {R"({"focusSessionTemplate":"x","authToken":"t","durationSeconds":60,"resume":"true"})",
       false},
      {R"({"focusSessionTemplate":"x","authToken":"t","durationSeconds":60,"resume":1})", false},
      {R"({"focusSessionTemplate":"x","authToken":"t","durationSeconds":1500.5})", false},
      {R"({"focusSessionTemplate":"x","authToken":"t","durationSeconds":"1500"})", false},
      {R"({"focusSessionTemplate":"x","authToken":"t","durationSeconds":true})", false},
      {R"({"focusSessionTemplate":"x","authToken":"t","durationSeconds":null})", false},
      {R"({"focusSessionTemplate":"x","authToken":"t"})", false},
      {R"({"focusSessionTemplate":1,"authToken":"t","durationSeconds":1})", false},
      {R"({"focusSessionTemplate":"x","authToken":null,"durationSeconds":1})", false},
  };
  for (const auto& c : cases) {
    const auto cmd =
        Command::decode(std::string(R"({"action":"START","payload":)") + c.payload + "}");
    ASSERT_TRUE(cmd) << c.payload;
    // Encoding the decoded payload turns 1500.0 into an Int before StartPayload sees it, so that
    // duration is accepted, while 1500.5 stays a Double and is refused.
    const auto text = encodePayload(cmd->payload);
    ASSERT_TRUE(text);
    const auto start = StartPayload::decode(*text);
    EXPECT_EQ(start.has_value(), c.ok) << c.payload;
    if (start) {
      EXPECT_EQ(start->resume, c.resume) << c.payload;
    }
  }
}

TEST(Response, LeavesOutAMissingMessage) {
  EXPECT_EQ(*(Response{"RESTART", true, std::nullopt}.encode()),
            R"({"Action":"RESTART","Success":true})");
  const std::string pem = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  const auto frame = *Response{"GET_CERT", true, pem}.encode();
  // The line feeds of the PEM text must appear in the frame as a backslash and an n, since JSON
  // allows no raw line feed in a string.
  EXPECT_NE(frame.find("\\n"), std::string::npos);
  EXPECT_EQ(Response::decode(frame)->message, pem);
  // The first arrow reaches into the decoded response; what is tested is that its message is
  // empty, so null reads the same as a missing member.
  EXPECT_FALSE(Response::decode(R"({"Action":"X","Success":true,"Message":null})")->message);
  EXPECT_FALSE((Response{"X", true, std::string("\xFF")}.encode())) << "not UTF-8: not written";
}

TEST(AgentEvent, CarriesTheLineAsAString) {
  const std::string line = R"({"actionType":"START_SESSION","type":"SUCCESS"})";
  const auto frame = *AgentEvent{line}.encode();
  const auto j = nlohmann::json::parse(frame);
  EXPECT_EQ(j.at("Action"), "EVENT");
  // The missing Success member sets an event apart from a response, which carries one.
  EXPECT_FALSE(j.contains("Success"));
  // The line is JSON inside a JSON string, so it takes a second parse to reach its members.
  EXPECT_EQ(nlohmann::json::parse(j.at("Message").get<std::string>()).at("type"), "SUCCESS");
  EXPECT_EQ(AgentEvent::decode(frame)->message, line);
}

// Thousands of damaged frames: none may crash the decoder, and whatever it
// accepts must survive its own encoding unchanged.
TEST(Command, SurvivesMutatedAndTruncatedFrames) {
  const std::vector<std::string> seeds = {
      R"({"action":"START","payload":{"focusSessionTemplate":"0f8fad5b-d9cb-469f-a165-70867728950e","authToken":"tok","durationSeconds":1500}})",
      R"({"action":"GET_CERT","payload":{}})",
      R"({"action":"STOP","payload":{"please":"true"}})",
      R"({"action":"x","payload":{"n":{"a":[1,2.5,"x",null,true,{"d":[[]]}]},"u":"\u00e9\ud83d\ude00"}})",
  };
  // JSON's own punctuation and the letters of its literals make edits that often stay near valid
  // syntax; \x01 may not stand raw in a string, and \xFF and a lone \xC3 are not UTF-8.
  const std::string alphabet = "{}[]\":,0123456789.eE+-tfnul\\ \x01\xFF\xC3";
  // The fixed seed and plain remainders give the same frames on every run, so a failure can be
  // repeated.
  std::mt19937 rng(20261231);
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string f = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    // An edit may leave the string empty, and rng() % 0 would be undefined.
    for (int e = 0; e < edits && !f.empty(); ++e) {
      const std::size_t at = rng() % f.size();
      switch (rng() % 5) {
        case 0:
          f[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          f.erase(at, 1 + rng() % 3);
          break;
        case 2:
          f.insert(at, 1, alphabet[rng() % alphabet.size()]);
          break;
        case 3:
          f.resize(at);
          break;
        default:
          // Repeats up to 15 bytes in place, which can double a bracket, a comma or a whole
          // member.
          f.insert(at, f.substr(at, rng() % 16));
          break;
      }
    }
    const auto c = Command::decode(f);
    if (!c) continue;
    ++accepted;
    const auto again = c->encode();
    // encode may give nothing, so a decoder that let in a string which cannot be written again
    // fails here.
    ASSERT_TRUE(again) << f;
    const auto back = Command::decode(*again);
    ASSERT_TRUE(back) << f;
    EXPECT_EQ(back->action, c->action);
    EXPECT_EQ(back->payload, c->payload) << f;
  }
  // Without this, a decoder that refused every frame would pass the test.
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace twk::daemon
