// Frames from any local program reach these decoders first. Whatever they are given, they answer
// or refuse; and what they accept, written back and read again, is the same command.
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/wire_protocol.h"
#include "twk/testing/mutation_fuzz.h"

namespace {

// Text that a decoder refuses passes; the throws below fire only when an accepted value differs,
// or is refused, after encode() and a second decode().
void roundTrips(std::string_view text) {
  if (auto c = twk::daemon::Command::decode(text)) {
    if (auto again = c->encode()) {
      const auto back = twk::daemon::Command::decode(*again);
      if (!back || back->action != c->action || back->payload != c->payload)
        throw std::logic_error("a command written back reads as another");
    }
    // Tried whatever the action was, so a STOP payload reaches the START decoder too; the result
    // is discarded because such a payload need not be a valid START.
    if (auto p = twk::daemon::encodePayload(c->payload))
      (void)twk::daemon::StartPayload::decode(*p);
  }
  if (auto s = twk::daemon::StartPayload::decode(text)) {
    if (auto again = s->encode()) {
      const auto back = twk::daemon::StartPayload::decode(*again);
      if (!back || back->durationSeconds != s->durationSeconds || back->authToken != s->authToken ||
          back->templateId != s->templateId)
        throw std::logic_error("a START payload written back reads as another");
    }
  }
  // These two are only driven through decode() and encode(), with no second decode and no
  // comparison.
  if (auto r = twk::daemon::Response::decode(text)) (void)r->encode();
  if (auto e = twk::daemon::AgentEvent::decode(text)) (void)e->encode();
}

}  // namespace

int main() {
  const std::vector<std::string> seeds = {
      R"({"action":"START","payload":{"focusSessionTemplate":"{\"id\":\"t1\",\"activityModes\":[\"WORKING\"]}","authToken":"tok","durationSeconds":1500}})",
      R"({"action":"STOP","payload":{}})",
      R"({"action":"GET_CERT","payload":{"nested":{"a":[1,2.5,true,null,"x"]}}})",
      R"({"focusSessionTemplate":"t","authToken":"a","durationSeconds":60})",
      R"({"Action":"START","Success":true,"Message":"started"})",
      R"({"Action":"EVENT","Message":"{\"code\":\"AGENT_EXITED\"}"})",
  };
  // Includes hard cases for a JSON reader: unclosed nesting, an escaped NUL, a lone surrogate,
  // 0xC3 followed by a byte that cannot continue it in UTF-8, and 1e400, which is beyond the range
  // of a double.
  const std::vector<std::string> dictionary = {
      "\"action\"", "\"payload\"", "\"Action\"",       "\"Success\"", "\"Message\"",
      "null",       "true",        "[[[[[[[[",         "{\"a\":",     "\\u0000",
      "\\ud800",    "\xc3\x28",    "\xf0\x9f\x98\x80", "1e400"};
  return twk::testing::fuzzMain("wire protocol", seeds, dictionary, roundTrips);
}
