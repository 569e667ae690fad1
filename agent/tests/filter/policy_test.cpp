#include <gtest/gtest.h>

#include "filter/policy.h"
#include "twk/common/text.h"

namespace twk::agent {
namespace {

CategoryTable table() {
  return CategoryTable::fromJson({{"categories",
                                   {{"SOCIAL_MEDIA", {"facebook.com", "x.com"}},
                                    {"VIDEO", {"youtube.com"}},
                                    {"MUSIC", {"music.youtube.com", "spotify.com"}},
                                    {"PODCASTS", {"overcast.fm"}},
                                    {"MESSAGING", {"web.whatsapp.com"}},
                                    {"NEWS", {"news.example"}},
                                    {"WORK", {"slack.com"}},
                                    {"ACADEMIC", {"arxiv.org"}}}}});
}

SessionTemplate tmpl(std::vector<std::string> activities, std::vector<std::string> boundaries = {},
                     std::vector<std::string> comfort = {}, std::vector<std::string> allow = {},
                     std::vector<std::string> block = {}) {
  SessionTemplate t;
  t.activityModes = std::move(activities);
  t.boundaryTypes = std::move(boundaries);
  t.comfortExceptions = std::move(comfort);
  t.hardAllowUrls = std::move(allow);
  t.hardBlockUrls = std::move(block);
  return t;
}

TEST(Policy, DecidesByOverridesThenCategories) {
  const auto t = table();
  struct Case {
    const char* name;
    SessionTemplate tmpl;
    const char* host;
    const char* path;
    Verdict verdict;
  };
  const std::vector<Case> cases = {
      {"working blocks social media", tmpl({"WORKING"}), "www.facebook.com", "/", Verdict::Block},
      {"subdomain of a category host", tmpl({"STUDYING"}), "m.facebook.com", "/", Verdict::Block},
      {"a look-alike is no subdomain", tmpl({"WORKING"}), "notfacebook.com", "/", Verdict::Allow},
      {"unlisted host passes", tmpl({"CREATIVE"}), "docs.example", "/", Verdict::Allow},
      {"music blocked without exception", tmpl({"WORKING"}), "open.spotify.com", "/",
       Verdict::Block},
      {"music exception", tmpl({"WORKING"}, {}, {"MUSIC"}), "open.spotify.com", "/",
       Verdict::Allow},
      {"most specific entry decides", tmpl({"WORKING"}, {}, {"MUSIC"}), "music.youtube.com", "/",
       Verdict::Allow},
      {"video still blocked beside it", tmpl({"WORKING"}, {}, {"MUSIC"}), "www.youtube.com", "/",
       Verdict::Block},
      {"messaging exception", tmpl({"STUDYING"}, {}, {"MESSAGING"}), "web.whatsapp.com", "/",
       Verdict::Allow},
      {"relaxing blocks only boundaries", tmpl({"RELAXING"}, {"WORK"}), "app.slack.com", "/",
       Verdict::Block},
      {"relaxing leaves social media", tmpl({"RELAXING"}, {"WORK"}), "www.facebook.com", "/",
       Verdict::Allow},
      {"relaxing ignores default set", tmpl({"RELAXING"}, {"ACADEMIC"}), "www.youtube.com", "/",
       Verdict::Allow},
      {"relaxing academic", tmpl({"RELAXING"}, {"ACADEMIC"}), "arxiv.org", "/abs/1",
       Verdict::Block},
      {"always-allow beats category", tmpl({"WORKING"}, {}, {}, {"news.example"}), "news.example",
       "/", Verdict::Allow},
      {"always-block beats always-allow", tmpl({"WORKING"}, {}, {}, {"site.test"}, {"site.test"}),
       "a.site.test", "/", Verdict::Block},
      {"always-block on an unlisted host",
       tmpl({"RELAXING"}, {"WORK"}, {}, {}, {"https://www.Docs.Test/"}), "docs.test", "/",
       Verdict::Block},
      {"path rule matches its prefix", tmpl({"CREATIVE"}, {}, {}, {}, {"video.test/shorts"}),
       "video.test", "/shorts/abc", Verdict::Block},
      {"path rule leaves other paths", tmpl({"CREATIVE"}, {}, {}, {}, {"video.test/shorts"}),
       "video.test", "/watch", Verdict::Allow},
      {"trailing dot host", tmpl({"WORKING"}), "x.com.", "/", Verdict::Block},
  };
  for (const auto& c : cases) {
    Policy p = Policy::fromTemplate(c.tmpl, t);
    EXPECT_EQ(p.decide(c.host, c.path).verdict, c.verdict) << c.name;
  }
}

// Whether a name, or every name a certificate name covers, is allowed on every path: what
// splicing a connection unseen relies on, so any doubt must come out as false.
TEST(Policy, TellsNamesThatNoRequestIsBlockedFor) {
  const Policy p =
      Policy::fromTemplate(tmpl({"WORKING"}, {}, {"MUSIC"}, {"news.example", "fine.x.com/a"},
                                {"blocked.test", "docs.work.test/private", "192.0.2.66"}),
                           table());
  struct Case {
    const char* name;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"plain.test", true},
      {"blocked.test", false},
      {"www.Blocked.TEST.", false},
      {"docs.work.test", false},  // blocked on one path only
      {"work.test", true},
      {"www.youtube.com", false},
      {"music.youtube.com", true},  // its own entry, excepted
      {"news.example", true},       // always-allow beats its category
      {"fine.x.com", false},        // an always-allow path leaves the rest of x.com blocked
      {"192.0.2.5", true},
      {"192.0.2.66", false},
      // Wildcards: every name one label below.
      {"*.plain.test", true},
      {"*.test", false},  // blocked.test is one of them
      {"*.blocked.test", false},
      {"*.work.test", false},  // docs.work.test/private
      {"*.youtube.com", false},
      {"*.music.youtube.com", true},
      {"*.com", false},  // x.com, spotify.com and more
      {"*.news.example", true},
      {"f*.work.test", false},  // a partial wildcard covers no less
      {"*.fm", false},          // overcast.fm is in a blocked category
      {"www.*.test", false},    // cannot tell what that covers
      {"*", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(p.allowsAllCoveredBy(c.name), c.allowed) << c.name;
    if (std::string_view(c.name).find('*') == std::string_view::npos) {
      EXPECT_EQ(p.allowsAllOf(c.name), c.allowed) << c.name;
    }
  }
  EXPECT_TRUE(Policy().allowsAllCoveredBy("*.com"));
}

// A table shaped like the shipped one: hosts that are both a work tool and a messenger, and the
// groups no category blocks, beside the distractions.
CategoryTable activityTable() {
  return CategoryTable::fromJson(
      {{"categories",
        {{"SOCIAL_MEDIA", {"social.test"}},
         {"NEWS", {"news.test", "news.search.test"}},
         {"VIDEO", {"video.test"}},
         {"MUSIC", {"music.test"}},
         {"MESSAGING", {"chat.test", "workchat.test"}},
         {"WORK", {"workchat.test", "docs.test"}},
         {"ACADEMIC", {"papers.test"}},
         {"SEARCH", {"search.test"}},
         {"MAPS", {"maps.test"}},
         {"TRANSLATION", {"translate.test"}},
         {"REFERENCE", {"wiki.test"}},
         {"BANKING", {"bank.test"}},
         {"SIGN_IN", {"login.test"}},
         // A sign-in host also listed under a distraction stays reachable.
         {"DOOMSCROLLING", {"login.test"}}}}});
}

TEST(Policy, RulesFollowTheActivity) {
  const auto t = activityTable();
  struct Case {
    SessionTemplate tmpl;
    const char* host;
    const char* reason;  // "" when no rule decides
  };
  const std::vector<Case> cases = {
      // Focused sessions block the distractions, not the work tools among them.
      {tmpl({"WORKING"}), "social.test", "category:SOCIAL_MEDIA"},
      {tmpl({"STUDYING"}), "video.test", "category:VIDEO"},
      {tmpl({"CREATIVE"}), "chat.test", "category:MESSAGING"},
      {tmpl({"WORKING"}), "app.workchat.test", ""},
      {tmpl({"STUDYING"}), "workchat.test", ""},
      {tmpl({"CREATIVE"}), "docs.test", ""},
      {tmpl({"STUDYING"}), "papers.test", ""},
      {tmpl({"WORKING"}, {}, {"MESSAGING"}), "chat.test", ""},
      {tmpl({"WORKING"}, {}, {"MESSAGING"}), "music.test", "category:MUSIC"},
      {tmpl({"CREATIVE"}, {}, {"MUSIC"}), "music.test", ""},
      // A relaxing session blocks exactly its boundaries, work tools included.
      {tmpl({"RELAXING"}, {"WORK"}, {}), "workchat.test", "category:WORK"},
      {tmpl({"RELAXING"}, {"WORK"}, {}), "chat.test", ""},
      {tmpl({"RELAXING"}, {"WORK"}, {}), "social.test", ""},
      {tmpl({"RELAXING"}, {"ACADEMIC"}, {}), "papers.test", "category:ACADEMIC"},
      {tmpl({"RELAXING"}, {"NEWS"}, {}), "news.test", "category:NEWS"},
      {tmpl({"RELAXING"}, {"NEWS"}, {}), "video.test", ""},
      // The never-blocked groups, whatever the session.
      {tmpl({"WORKING"}), "www.search.test", ""},
      {tmpl({"STUDYING"}), "maps.test", ""},
      {tmpl({"CREATIVE"}), "translate.test", ""},
      {tmpl({"WORKING"}), "en.wiki.test", ""},
      {tmpl({"STUDYING"}), "bank.test", ""},
      {tmpl({"WORKING"}), "login.test", ""},
      {tmpl({"RELAXING"}, {"DOOMSCROLLING"}, {}), "login.test", ""},
      // A more specific entry under a never-blocked host is judged by its own category.
      {tmpl({"WORKING"}), "news.search.test", "category:NEWS"},
      // The always lists keep the last word over every category rule.
      {tmpl({"WORKING"}, {}, {}, {}, {"workchat.test"}), "workchat.test", "always-block"},
      {tmpl({"WORKING"}, {}, {}, {}, {"search.test"}), "www.search.test", "always-block"},
      {tmpl({"RELAXING"}, {"WORK"}, {}, {}, {"bank.test"}), "bank.test", "always-block"},
      {tmpl({"WORKING"}, {}, {}, {"social.test"}), "social.test", "always-allow"},
      {tmpl({"RELAXING"}, {"WORK"}, {}, {"workchat.test"}), "workchat.test", "always-allow"},
      {tmpl({"WORKING"}, {}, {}, {"login.test"}, {"login.test"}), "login.test", "always-block"},
  };
  for (const auto& c : cases) {
    const Policy p = Policy::fromTemplate(c.tmpl, t);
    const auto d = p.decide(c.host, "/");
    const std::string what = c.tmpl.activityModes.front() + " " + c.host;
    const bool blocked = *c.reason && std::string_view(c.reason) != "always-allow";
    EXPECT_EQ(d.reason, c.reason) << what;
    EXPECT_EQ(d.verdict, blocked ? Verdict::Block : Verdict::Allow) << what;
    // Splicing relies on the same verdict.
    EXPECT_EQ(p.allowsAllOf(c.host), !blocked) << what;
  }
}

// A wildcard certificate over a never-blocked domain still covers a blocked name below it.
TEST(Policy, WildcardOverNeverBlockedDomainSeesBlockedNamesBelow) {
  const Policy p = Policy::fromTemplate(tmpl({"WORKING"}), activityTable());
  EXPECT_FALSE(p.allowsAllCoveredBy("*.search.test"));
  EXPECT_TRUE(p.allowsAllCoveredBy("*.wiki.test"));
  EXPECT_TRUE(p.allowsAllCoveredBy("*.workchat.test"));
}

TEST(Policy, EmptyPolicyAllowsEverything) {
  EXPECT_EQ(Policy().decide("www.facebook.com", "/").verdict, Verdict::Allow);
}

TEST(HostRule, NormalisesUserEntries) {
  struct Case {
    const char* entry;
    const char* host;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"  https://www.Example.com ", "example.com", ""},
      {"http://example.com:8080/Path?q", "example.com", "/path?q"},
      {"example.com/", "example.com", ""},
      {"user@example.com", "example.com", ""},
  };
  for (const auto& c : cases) {
    auto r = parseHostRule(c.entry);
    ASSERT_TRUE(r) << c.entry;
    EXPECT_EQ(r->host, c.host) << c.entry;
    EXPECT_EQ(r->pathPrefix, c.path) << c.entry;
  }
  EXPECT_FALSE(parseHostRule("localhost"));
  EXPECT_FALSE(parseHostRule("   "));
}

TEST(HostRule, WritesInternationalEntriesAsALabelsAndKeepsThemAsTyped) {
  struct Case {
    const char* entry;
    std::optional<std::string> host;  // nullopt: refused
    const char* path;
  };
  const std::vector<Case> cases = {
      {" https://www.Nëws.example/Welt ", "xn--nws-jma.example", "/welt"},
      {"nëws.example:8443", "xn--nws-jma.example", ""},
      {"WWW.XN--NWS-JMA.example", "xn--nws-jma.example", ""},
      {"bücher。example", "xn--bcher-kva.example", ""},
      {"xn--zz.example", std::nullopt, ""},
      {"-ëxample.com/x", std::nullopt, ""},
      {"ëxample", std::nullopt, ""},  // one label names no site
  };
  for (const auto& c : cases) {
    const auto r = parseHostRule(c.entry);
    ASSERT_EQ(r.has_value(), c.host.has_value()) << c.entry;
    if (!r) continue;
    EXPECT_EQ(r->host, *c.host) << c.entry;
    EXPECT_EQ(r->pathPrefix, c.path) << c.entry;
    EXPECT_EQ(r->typed, common::trim(c.entry)) << c.entry;
  }
}

TEST(Policy, MatchesInternationalNamesHoweverTheyAreWritten) {
  const auto t = CategoryTable::fromJson(
      {{"categories", {{"NEWS", {"zeitung.müller.example"}}, {"WORK", {"Büro.example"}}}}});
  struct Case {
    const char* host;  // as a request names it
    Verdict verdict;
    const char* reason;
    const char* entry;
  };
  const auto policy = Policy::fromTemplate(
      tmpl({"WORKING"}, {}, {}, {"xn--bro-hoa.example/open"}, {"Nëws.example", "шкафы.рф"}), t);
  const std::vector<Case> cases = {
      {"xn--nws-jma.example", Verdict::Block, "always-block", "Nëws.example"},
      {"www.XN--NWS-JMA.example.", Verdict::Block, "always-block", "Nëws.example"},
      {"nëws.example", Verdict::Block, "always-block", "Nëws.example"},
      {"xn--80at5ans.xn--p1ai", Verdict::Block, "always-block", "шкафы.рф"},
      {"news.example", Verdict::Allow, "", ""},
      {"zeitung.xn--mller-kva.example", Verdict::Block, "category:NEWS", ""},
      {"a.zeitung.müller.example", Verdict::Block, "category:NEWS", ""},
      {"xn--bro-hoa.example", Verdict::Allow, "", ""},
  };
  for (const auto& c : cases) {
    const auto d = policy.decide(c.host, "/");
    EXPECT_EQ(d.verdict, c.verdict) << c.host;
    EXPECT_EQ(d.reason, c.reason) << c.host;
    EXPECT_EQ(d.entry, c.entry) << c.host;
  }
  const auto opened = policy.decide("büro.example", "/open/doc");
  EXPECT_EQ(opened.reason, "always-allow");
  EXPECT_EQ(opened.entry, "xn--bro-hoa.example/open");
  EXPECT_FALSE(policy.allowsAllOf("xn--nws-jma.example"));
  EXPECT_FALSE(policy.allowsAllCoveredBy("*.xn--mller-kva.example"));
}

TEST(CategoryTable, RefusesAnInvalidInternationalName) {
  EXPECT_THROW(CategoryTable::fromJson({{"categories", {{"NEWS", {"xn--zz.example"}}}}}),
               std::invalid_argument);
}

TEST(SessionTemplate, ReadsTheCreationBodyWithIdAndIntent) {
  auto t = parseSessionTemplate(nlohmann::json::parse(R"({
    "id": "A", "intent": "Essay", "activityModes": ["STUDYING"], "studyField": "LAW",
    "comfortExceptions": ["MUSIC"], "boundaryTypes": [], "hardAllowUrls": ["a.test"], "hardBlockUrls": [],
    "duration": {"durationInMinutes": 45, "infinite": false}})"));
  EXPECT_EQ(t.templateId, "A");
  EXPECT_EQ(t.intent, "Essay");
  EXPECT_EQ(t.studyField, "LAW");
  EXPECT_EQ(t.hardAllowUrls, std::vector<std::string>{"a.test"});
  // The saved-template names of the same fields are understood too.
  auto saved = parseSessionTemplate({{"templateId", "B"}, {"originalUserIntent", "Read"}});
  EXPECT_EQ(saved.templateId, "B");
  EXPECT_EQ(saved.intent, "Read");
  EXPECT_THROW(parseSessionTemplate({{"hardBlockUrls", "x.test"}}), std::invalid_argument);
  EXPECT_THROW(parseSessionTemplate({{"activityModes", {1}}}), std::invalid_argument);
  EXPECT_THROW(parseSessionTemplate(nlohmann::json::array()), std::invalid_argument);
}

TEST(CategoryTable, ShippedTableLoadsAndCoversEveryChoice) {
  auto shipped = CategoryTable::load(TWK_AGENT_CATEGORIES);
  for (const char* c : {"WORK", "SOCIAL_MEDIA", "DOOMSCROLLING", "NEWS", "ACADEMIC", "GAMBLING",
                        "ADULT_CONTENT", "MUSIC", "PODCASTS", "MESSAGING"}) {
    EXPECT_TRUE(shipped.hasCategory(c)) << c;
  }
  for (const auto* group :
       {&defaultDistractionCategories(), &neverBlockedCategories(), &workCategories()}) {
    for (const auto& c : *group) EXPECT_TRUE(shipped.hasCategory(c)) << c;
  }
  // The tools a focused session must leave working, and the never-blocked groups.
  const Policy working = Policy::fromTemplate(tmpl({"WORKING"}), shipped);
  for (const char* host :
       {"app.slack.com", "teams.microsoft.com", "docs.google.com", "www.notion.so", "github.com",
        "www.overleaf.com", "us02web.zoom.us", "www.google.com", "en.wikipedia.org",
        "accounts.google.com", "login.microsoftonline.com", "www.paypal.com"}) {
    EXPECT_EQ(working.decide(host, "/").verdict, Verdict::Allow) << host;
  }
  EXPECT_EQ(working.decide("news.google.com", "/").verdict, Verdict::Block);
}

}  // namespace
}  // namespace twk::agent
