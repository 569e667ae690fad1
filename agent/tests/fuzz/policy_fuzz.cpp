// The session's template comes from the session service, and its site entries from what a user
// typed. Read and applied, any of it gives a decision or a clear refusal, never something else.
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "filter/policy.h"
#include "twk/testing/mutation_fuzz.h"

using namespace twk::agent;

namespace {

const CategoryTable& table() {
  // Loaded on the first call and kept for the life of the process, so the file is not read again
  // for each input and the reference stays valid.
  static const CategoryTable t = CategoryTable::load(TWK_AGENT_CATEGORIES);
  return t;
}

// The same bytes are tried first as a single site entry and then as a JSON template. Results are
// mostly discarded: what counts is that nothing but the expected refusal is thrown.
void apply(std::string_view input) {
  if (auto rule = parseHostRule(input)) {
    if (rule->host.empty()) throw std::logic_error("an entry read as an empty host");
    (void)ruleMatches(*rule, rule->host, rule->pathPrefix);
  }
  // With exceptions off, bad JSON comes back as a discarded value. The plain URL seeds end there,
  // after their turn as a host rule.
  const auto doc = nlohmann::json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return;
  SessionTemplate tmpl;
  // Only the parsing is inside the try, and only invalid_argument counts as a refusal. Another
  // exception type, or one thrown while the policy is built or asked, leaves apply().
  try {
    tmpl = parseSessionTemplate(doc);
  } catch (const std::invalid_argument&) {
    return;  // refused, naming the key: the answer a bad template gets
  }
  const Policy policy = Policy::fromTemplate(tmpl, table());
  // Entries that do not parse as a host rule are skipped. A hard-allow entry might cover the same
  // host, so a verdict other than Block is an error only when that list is empty; this is tested
  // last, so decide() runs either way. The first seed has an allow entry and is not judged, the
  // second is.
  for (const auto& e : tmpl.hardBlockUrls) {
    if (auto r = parseHostRule(e);
        r && policy.decide(r->host, r->pathPrefix).verdict != Verdict::Block &&
        tmpl.hardAllowUrls.empty())
      throw std::logic_error("an always-blocked entry is let through");
  }
  // The empty name and the lone dot are hosts without a single label; they too must get a
  // decision.
  for (std::string_view host : {"www.youtube.com", "example.test", "", "."})
    (void)policy.decide(host, "/");
  (void)policy.allowsAllCoveredBy("*.example.test");
}

}  // namespace

int main() {
  // Three templates reach the policy, with differing key names and entry forms such as an IPv6
  // literal with a port, a wildcard and a user part. The last two are bare entries for
  // parseHostRule.
  const std::vector<std::string> seeds = {
      R"({"id":"A","intent":"Essay","activityModes":["STUDYING"],"studyField":"LAW","comfortExceptions":["MUSIC"],"boundaryTypes":[],"hardAllowUrls":["a.test"],"hardBlockUrls":["https://www.Blocked.test/x?y#z"],"duration":{"durationInMinutes":45,"infinite":false}})",
      R"({"templateId":"B","originalUserIntent":"Read","activityModes":["RELAXING"],"boundaryTypes":["VIDEO","NEWS"],"hardBlockUrls":["[::1]:8443/p","*.wild.test"]})",
      R"({"activityModes":["WORKING","CREATING"],"hardBlockUrls":["xn--nws-5ma.test","user@host.test:80"]})",
      "https://www.example.test:443/path/to?x=1",
      "  Example.TEST.  ",
  };
  // The list openers are left unclosed, so they can start a list in the middle of a document. The
  // last token is the six-character JSON escape, not a zero byte: it becomes one only when a
  // string holding it is parsed.
  const std::vector<std::string> dictionary = {"\"hardBlockUrls\":[",
                                               "\"hardAllowUrls\":[",
                                               "\"activityModes\":[",
                                               "\"STUDYING\"",
                                               "\"WORKING\"",
                                               "\"RELAXING\"",
                                               "\"SOCIAL_MEDIA\"",
                                               "http://",
                                               "https://",
                                               "/",
                                               ":",
                                               "@",
                                               "[",
                                               "]",
                                               "*.",
                                               "..",
                                               "%2e",
                                               "\\u0000"};
  return twk::testing::fuzzMain("policy", seeds, dictionary, apply);
}
