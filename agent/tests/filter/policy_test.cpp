/*
 * Checks how a session template and a category table turn into block or allow decisions for a host
 * and path, and how user-written host entries are parsed. The usual path is a table built by
 * CategoryTable::fromJson or load, a template built by tmpl, then Policy::fromTemplate and decide.
 * The policy's whole-name questions, allowsAllOf and allowsAllCoveredBy, are checked beside
 * decide, because they must answer false as soon as one path or one covered name is blocked. Most
 * tests are tables of cases run by a loop. The LargeLists fixture instead generates long random
 * lists and compares the lookups with a plain linear scan over the same entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>

#include "filter/policy.h"
#include "twk/common/text.h"
#include "twk/testing/temp_dir.h"

namespace twk::agent {
namespace {

CategoryTable table() {
  // nlohmann::json reads a brace list as an object when each element is a two-element list
  // starting with a string, so the name and host pairs become keys and the innermost lists stay
  // arrays. The document has no version field and takes the plain form, where a category maps
  // straight to its list.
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

// The arguments are positional and four of them share a type, so a swapped pair still compiles.
// The order is activities, boundaries, comfort exceptions, always-allow, always-block. Cases that
// need only a late list pass {} for the ones before it, and fields not set here keep their
// defaults.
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
    // A fresh policy is built for each row, so no row depends on the rows before it.
    Policy p = Policy::fromTemplate(c.tmpl, t);
    EXPECT_EQ(p.decide(c.host, c.path).verdict, c.verdict) << c.name;
  }
}

// Whether a name, or every name a certificate name covers, is allowed on every path: what
// splicing a connection unseen relies on, so any doubt must come out as false.
TEST(Policy, TellsNamesThatNoRequestIsBlockedFor) {
  // Each list entry sets up a different reason for the answer: a category exception, an
  // always-allow for a whole host, an always-allow for one path only, an always-block for a whole
  // host, one for a single path, and an IP address. The path entry fine.x.com/a cannot free
  // fine.x.com as a whole, because its other paths still fall to x.com in SOCIAL_MEDIA.
  const Policy p =
      Policy::fromTemplate(tmpl({"WORKING"}, {}, {"MUSIC"}, {"news.example", "fine.x.com/a"},
                                {"blocked.test", "docs.work.test/private", "192.0.2.66"}),
                           table());
  // The name is both the input and the label printed on failure.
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
    // allowsAllOf is asked about one concrete host, so wildcard rows skip it. For a plain name
    // both methods must give the same answer, since such a name covers only itself.
    if (std::string_view(c.name).find('*') == std::string_view::npos) {
      EXPECT_EQ(p.allowsAllOf(c.name), c.allowed) << c.name;
    }
  }
  // Without rules even a wildcard as wide as *.com is allowed, so the false answers above come
  // from the entries and not from the shape of the name.
  EXPECT_TRUE(Policy().allowsAllCoveredBy("*.com"));
}

// A table shaped like the shipped one: hosts that are both a work tool and a messenger, and the
// groups no category blocks, beside the distractions.
CategoryTable activityTable() {
  // Overlaps carry the meaning here. workchat.test is in MESSAGING and WORK, login.test is in
  // SIGN_IN and DOOMSCROLLING, and news.search.test is a NEWS entry below the SEARCH host
  // search.test. The tests below rely on these pairs, so moving a host to another category changes
  // what they prove.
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

// Here the reason is checked as well as the verdict, which shows the rule that decided.
// workchat.test is the telling host: a WORKING session leaves it open although MESSAGING is
// blocked, while a RELAXING session with the boundary WORK blocks it with the reason
// category:WORK. login.test stays open even when DOOMSCROLLING is the chosen boundary, yet an
// always-block entry still closes it.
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
    // front() needs at least one activity mode, so a row added here must name one.
    const std::string what = c.tmpl.activityModes.front() + " " + c.host;
    // The expected verdict is derived from the reason: an empty reason and always-allow mean
    // Allow, anything else means Block. The dereference tests for the empty string by looking at
    // its first character.
    const bool blocked = *c.reason && std::string_view(c.reason) != "always-allow";
    EXPECT_EQ(d.reason, c.reason) << what;
    EXPECT_EQ(d.verdict, blocked ? Verdict::Block : Verdict::Allow) << what;
    // Splicing relies on the same verdict.
    EXPECT_EQ(p.allowsAllOf(c.host), !blocked) << what;
  }
}

// A wildcard certificate over a never-blocked domain still covers a blocked name below it.
TEST(Policy, WildcardOverNeverBlockedDomainSeesBlockedNamesBelow) {
  // The name news.search.test lies one label below search.test and is blocked as NEWS, so
  // *.search.test must be refused even though search.test itself is never blocked. Nothing is
  // listed below wiki.test or workchat.test, so names under them take the allowed entry of their
  // parent.
  const Policy p = Policy::fromTemplate(tmpl({"WORKING"}), activityTable());
  EXPECT_FALSE(p.allowsAllCoveredBy("*.search.test"));
  EXPECT_TRUE(p.allowsAllCoveredBy("*.wiki.test"));
  EXPECT_TRUE(p.allowsAllCoveredBy("*.workchat.test"));
}

// A default-constructed policy has neither lists nor categories, so even a host that other tests
// block falls through to Allow.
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
    // ASSERT stops the test here, because the next lines dereference the result.
    ASSERT_TRUE(r) << c.entry;
    EXPECT_EQ(r->host, c.host) << c.entry;
    EXPECT_EQ(r->pathPrefix, c.path) << c.entry;
  }
  // A host needs at least two labels, and blank input names no host. Both come back as an empty
  // optional, not as an exception.
  EXPECT_FALSE(parseHostRule("localhost"));
  EXPECT_FALSE(parseHostRule("   "));
}

// Non-ASCII hosts are stored in their xn-- form, so entries typed either way end up as the same
// host. The ideographic full stop in bücher。example counts as a label separator. Entries whose
// labels cannot be converted or are not valid, such as xn--zz.example or a label starting with a
// hyphen, are refused.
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
    // Both sides must agree on whether there is a value before either is dereferenced below, so a
    // mismatch ends the test.
    ASSERT_EQ(r.has_value(), c.host.has_value()) << c.entry;
    // A row that expects refusal has nothing more to compare.
    if (!r) continue;
    EXPECT_EQ(r->host, *c.host) << c.entry;
    EXPECT_EQ(r->pathPrefix, c.path) << c.entry;
    EXPECT_EQ(r->typed, common::trim(c.entry)) << c.entry;
  }
}

// The entries and the requests use both spellings in both directions: Unicode entries are asked
// for by xn-- names, and an xn-- entry by a Unicode name. news.example is in the rows to show that
// ë is not folded to a plain e.
TEST(Policy, MatchesInternationalNamesHoweverTheyAreWritten) {
  // Büro.example is the same host as xn--bro-hoa.example. It is in WORK, which a WORKING session
  // does not block, so it passes on / without a reason.
  const auto t = CategoryTable::fromJson(
      {{"categories", {{"NEWS", {"zeitung.müller.example"}}, {"WORK", {"Büro.example"}}}}});
  struct Case {
    const char* host;  // as a request names it
    Verdict verdict;
    const char* reason;
    // Only the always lists report an entry, written as the user typed it and not as the request
    // named it. Category rows expect an empty string.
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
  // The rule was typed as xn--bro-hoa.example/open and the request comes as büro.example with
  // /open/doc. Both reduce to the same host, the path lies under the prefix, and the reported
  // entry keeps the typed xn-- spelling.
  const auto opened = policy.decide("büro.example", "/open/doc");
  EXPECT_EQ(opened.reason, "always-allow");
  EXPECT_EQ(opened.entry, "xn--bro-hoa.example/open");
  EXPECT_FALSE(policy.allowsAllOf("xn--nws-jma.example"));
  // The category entry zeitung.müller.example is one label below the wildcard's domain, so the
  // whole-name check must compare converted names as well.
  EXPECT_FALSE(policy.allowsAllCoveredBy("*.xn--mller-kva.example"));
}

// A table with a name that cannot be converted is refused as a whole. An entry that was silently
// dropped would leave its site open without anyone noticing.
TEST(CategoryTable, RefusesAnInvalidInternationalName) {
  EXPECT_THROW(CategoryTable::fromJson({{"categories", {{"NEWS", {"xn--zz.example"}}}}}),
               std::invalid_argument);
}

TEST(SessionTemplate, ReadsTheCreationBodyWithIdAndIntent) {
  // The body also carries a duration object, which must not make the parse throw.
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
  // Wrong shapes are refused, not coerced: a single string where a list belongs, a number inside a
  // list of strings, and an array in place of the object.
  EXPECT_THROW(parseSessionTemplate({{"hardBlockUrls", "x.test"}}), std::invalid_argument);
  EXPECT_THROW(parseSessionTemplate({{"activityModes", {1}}}), std::invalid_argument);
  EXPECT_THROW(parseSessionTemplate(nlohmann::json::array()), std::invalid_argument);
}

// Ties the categories named in code to the data file. The built-in sets refer to categories by
// name, so renaming one in the file or in the code alone fails here.
TEST(CategoryTable, ShippedTableLoadsAndCoversEveryChoice) {
  auto shipped = CategoryTable::load(TWK_AGENT_CATEGORIES);
  for (const char* c : {"WORK", "SOCIAL_MEDIA", "DOOMSCROLLING", "NEWS", "ACADEMIC", "GAMBLING",
                        "ADULT_CONTENT", "MUSIC", "PODCASTS", "MESSAGING"}) {
    EXPECT_TRUE(shipped.hasCategory(c)) << c;
  }
  // Taking addresses avoids copying the sets. It needs the three functions to return references to
  // the same type, to objects that live at least as long as the loop.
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

// Sites people spend their time on, the way a new user would try them.
TEST(CategoryTable, ShippedTableKnowsWellVisitedSites) {
  const auto shipped = CategoryTable::load(TWK_AGENT_CATEGORIES);
  struct Case {
    const char* host;
    const char* path;
    const char* category;
  };
  const Case cases[] = {
      {"www.bloomberg.com", "/", "NEWS"},
      {"www.wsj.com", "/", "NEWS"},
      {"www.ft.com", "/", "NEWS"},
      {"www.nbcnews.com", "/", "NEWS"},
      {"www.usatoday.com", "/", "NEWS"},
      {"www.bild.de", "/", "NEWS"},
      {"timesofindia.indiatimes.com", "/", "NEWS"},
      {"www.asahi.com", "/", "NEWS"},
      {"ria.ru", "/", "NEWS"},
      {"www.clarin.com", "/", "NEWS"},
      {"www.walmart.com", "/", "SHOPPING"},
      {"www.target.com", "/", "SHOPPING"},
      {"www.ikea.com", "/", "SHOPPING"},
      {"www.amazon.de", "/", "SHOPPING"},
      {"www.amazon.co.jp", "/", "SHOPPING"},
      {"www.flipkart.com", "/", "SHOPPING"},
      {"www.allegro.pl", "/", "SHOPPING"},
      {"www.ozon.ru", "/", "SHOPPING"},
      {"www.taobao.com", "/", "SHOPPING"},
      {"store.steampowered.com", "/", "GAMING"},
      {"www.roblox.com", "/", "GAMING"},
      {"www.bilibili.com", "/", "VIDEO"},
      {"www.youtube.com", "/watch", "VIDEO"},
      {"www.youtube.com", "/shorts/abc", "DOOMSCROLLING"},
      {"www.reddit.com", "/", "DOOMSCROLLING"},
      {"vk.com", "/", "SOCIAL_MEDIA"},
      {"www.bet365.com", "/", "GAMBLING"},
      {"open.spotify.com", "/", "MUSIC"},
      {"aws.amazon.com", "/", "WORK"},
      {"www.amazon.com", "/", "SHOPPING"},
      {"www.google.de", "/", "SEARCH"},
      {"news.google.com", "/", "NEWS"},
      {"www.linkedin.com", "/learning", "ACADEMIC"},
      {"de.wikipedia.org", "/", "REFERENCE"},
  };
  for (const auto& c : cases) {
    // Membership is checked, not equality, so the shipped table may list a site under further
    // categories without breaking this test.
    EXPECT_TRUE(shipped.categoriesOf(c.host, c.path).contains(c.category))
        << c.host << c.path << " is not " << c.category;
  }
}

// A version 2 table: entries with a path for sites where only one part is a distraction.
CategoryTable pathTable() {
  // Each entry serves a precedence question. m.youtube.com has only a path entry, video.test has
  // two nested prefixes and no entry for the whole host, chat.test/rooms is in two categories, and
  // Search.Test/Feed checks that case is ignored.
  return CategoryTable::fromJson(nlohmann::json::parse(R"({
    "schema": "tarnwick-categories", "version": 2, "revision": "test",
    "categories": {
      "VIDEO": {"description": "Video sites.", "entries": ["youtube.com", "video.test/clips"]},
      "DOOMSCROLLING": {"entries": ["youtube.com/shorts", "social.test/feed", "m.youtube.com/feed"]},
      "MUSIC": {"entries": ["music.youtube.com", "video.test/clips/music"]},
      "SOCIAL_MEDIA": {"entries": ["social.test", "chat.test/rooms"]},
      "MESSAGING": {"entries": ["chat.test/rooms", "chat.test"]},
      "SEARCH": {"entries": ["Search.Test/Feed"]}
    },
    "overlaps": {"chat.test/rooms": {"categories": ["MESSAGING", "SOCIAL_MEDIA"], "why": "test"}}
  })"));
}

using Categories = std::set<std::string>;

// The host is settled first and the path second. For m.youtube.com with /shorts/x, the only entry
// on that host is /feed, which does not match, so the lookup moves to youtube.com. There /shorts
// beats the entry without a path and the answer is DOOMSCROLLING. For music.youtube.com the entry
// without a path already matches, so the parent's /shorts is never reached.
TEST(CategoryTable, MostSpecificEntryWinsWithPaths) {
  const auto t = pathTable();
  struct Case {
    const char* host;
    const char* path;
    Categories categories;
  };
  const std::vector<Case> cases = {
      {"www.youtube.com", "/watch?v=1", {"VIDEO"}},
      {"www.youtube.com", "/shorts", {"DOOMSCROLLING"}},
      {"youtube.com", "/shorts/abc", {"DOOMSCROLLING"}},
      {"youtube.com", "/SHORTS/abc", {"DOOMSCROLLING"}},  // paths match without regard to case
      {"youtube.com", "/watch/shorts", {"VIDEO"}},        // a prefix, not anywhere in the path
      {"youtube.com", "", {"VIDEO"}},
      // A longer host beats a shorter one, whatever the shorter one's path.
      {"music.youtube.com", "/shorts/abc", {"MUSIC"}},
      // A host with only path entries leaves its other paths to its parent.
      {"m.youtube.com", "/feed", {"DOOMSCROLLING"}},
      {"m.youtube.com", "/watch", {"VIDEO"}},
      {"m.youtube.com", "/shorts/x", {"DOOMSCROLLING"}},
      // The longer of two path prefixes on one host wins.
      {"video.test", "/clips/music/1", {"MUSIC"}},
      {"video.test", "/clips/1", {"VIDEO"}},
      {"video.test", "/", {}},
      {"social.test", "/feed", {"DOOMSCROLLING"}},
      {"social.test", "/profile", {"SOCIAL_MEDIA"}},
      // One entry in two categories takes both, with or without a path.
      {"chat.test", "/rooms/1", {"MESSAGING", "SOCIAL_MEDIA"}},
      {"chat.test", "/", {"MESSAGING"}},
      {"search.test", "/feed", {"SEARCH"}},
      {"unlisted.test", "/feed", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(t.categoriesOf(c.host, c.path), c.categories) << c.host << c.path;
  // Leaving out the path must match only entries without one, so the /shorts entry has no say
  // here.
  EXPECT_EQ(t.categoriesOf("youtube.com"), Categories{"VIDEO"});
  // m.youtube.com is listed although its only entry has a path. A wildcard check has to see such a
  // name, because a part of it may be blocked. The vectors are compared in order, so the order of
  // the result is checked too.
  EXPECT_EQ(t.entriesOneLabelBelow("youtube.com"),
            (std::vector<std::string>{"m.youtube.com", "music.youtube.com"}));
}

// Specificity decides between category entries but not between the two always lists. With
// site.test/x allowed and site.test blocked, a request for /x/1 is blocked although the allow
// entry is longer. Within one list the position counts and not the length, so the earlier of two
// matching entries is reported.
TEST(Policy, PathEntriesOverHostEntries) {
  const auto t = pathTable();
  struct Case {
    const char* name;
    SessionTemplate tmpl;
    const char* host;
    const char* path;
    // The verdict is worked out from this text in the loop, so a row does not state it separately.
    const char* reason;  // "" when no rule decides
    const char* entry;
  };
  const std::vector<Case> cases = {
      {"a focused session blocks the site", tmpl({"WORKING"}), "youtube.com", "/watch",
       "category:VIDEO", ""},
      {"and its feed under another category", tmpl({"WORKING"}), "youtube.com", "/shorts/1",
       "category:DOOMSCROLLING", ""},
      {"a relaxing session blocks only the part chosen", tmpl({"RELAXING"}, {"DOOMSCROLLING"}),
       "youtube.com", "/shorts/1", "category:DOOMSCROLLING", ""},
      {"and leaves the rest", tmpl({"RELAXING"}, {"DOOMSCROLLING"}), "youtube.com", "/watch", "",
       ""},
      {"an excepted part of a blocked site", tmpl({"WORKING"}, {}, {"DOOMSCROLLING"}),
       "youtube.com", "/shorts/1", "", ""},
      {"a never-blocked group on one path", tmpl({"WORKING"}), "search.test", "/feed/x", "", ""},
      // The always lists keep the last word, with or without a path.
      {"always-allow host over a path category", tmpl({"WORKING"}, {}, {}, {"youtube.com"}),
       "youtube.com", "/shorts/1", "always-allow", "youtube.com"},
      {"always-allow path over a host category", tmpl({"WORKING"}, {}, {}, {"youtube.com/shorts"}),
       "youtube.com", "/shorts/1", "always-allow", "youtube.com/shorts"},
      {"which leaves the host's other paths", tmpl({"WORKING"}, {}, {}, {"youtube.com/shorts"}),
       "youtube.com", "/watch", "category:VIDEO", ""},
      {"always-block path over an excepted category",
       tmpl({"WORKING"}, {}, {"VIDEO"}, {}, {"youtube.com/watch"}), "www.youtube.com", "/watch?v=1",
       "always-block", "youtube.com/watch"},
      // Between the two always lists, any block entry beats any allow entry.
      {"block path under an allowed host",
       tmpl({"CREATIVE"}, {}, {}, {"site.test"}, {"site.test/x"}), "site.test", "/x/1",
       "always-block", "site.test/x"},
      {"the allowed host's other paths", tmpl({"CREATIVE"}, {}, {}, {"site.test"}, {"site.test/x"}),
       "site.test", "/y", "always-allow", "site.test"},
      {"allow path under a blocked host",
       tmpl({"CREATIVE"}, {}, {}, {"site.test/x"}, {"site.test"}), "site.test", "/x/1",
       "always-block", "site.test"},
      {"allow subdomain under a blocked domain",
       tmpl({"CREATIVE"}, {}, {}, {"a.site.test"}, {"site.test"}), "a.site.test", "/",
       "always-block", "site.test"},
      {"block subdomain under an allowed domain",
       tmpl({"CREATIVE"}, {}, {}, {"site.test"}, {"a.site.test"}), "a.site.test", "/",
       "always-block", "a.site.test"},
      // Of several matching entries the one listed first is shown, as typed.
      {"first listed of two matching",
       tmpl({"CREATIVE"}, {}, {}, {}, {"A.site.test", "site.test/x"}), "a.site.test", "/x",
       "always-block", "A.site.test"},
      {"first listed, the other order",
       tmpl({"CREATIVE"}, {}, {}, {}, {"site.test/x", "A.site.test"}), "a.site.test", "/x",
       "always-block", "site.test/x"},
      {"the same entry twice keeps the first",
       tmpl({"CREATIVE"}, {}, {}, {}, {"Site.test/X", "site.test/x"}), "site.test", "/x",
       "always-block", "Site.test/X"},
  };
  for (const auto& c : cases) {
    const Policy p = Policy::fromTemplate(c.tmpl, t);
    const auto d = p.decide(c.host, c.path);
    const bool blocked = *c.reason && std::string_view(c.reason) != "always-allow";
    EXPECT_EQ(d.reason, c.reason) << c.name;
    EXPECT_EQ(d.verdict, blocked ? Verdict::Block : Verdict::Allow) << c.name;
    // An entry is reported only when an always list decided. For categories, and when nothing
    // matched, it must be empty.
    EXPECT_EQ(d.entry, c.entry) << c.name;
  }
}

// Splicing a connection unseen must not skip a part of a site that a path entry blocks.
TEST(Policy, NamesWithABlockedPathAreNotAllowedWhole) {
  const auto t = pathTable();
  // With DOOMSCROLLING as the only boundary, just the path entries in that category block. A false
  // below therefore comes from a path entry and not from a host blocked outright. chat.test and
  // video.test also have path entries, but none in that category, so they stay true.
  const Policy relaxing = Policy::fromTemplate(tmpl({"RELAXING"}, {"DOOMSCROLLING"}), t);
  struct Case {
    const char* name;
    bool allowed;
  };
  // *.youtube.com is false because m.youtube.com has a blocked feed, and because unlisted names
  // below youtube.com inherit its /shorts entry. *.music.youtube.com is true since names below it
  // take the entry of music.youtube.com, which covers every path and is no boundary here.
  const std::vector<Case> cases = {
      {"youtube.com", false},       // its shorts
      {"www.youtube.com", false},   // takes youtube.com's entries
      {"music.youtube.com", true},  // its own entry decides every path
      {"m.youtube.com", false},     // its feed
      {"video.test", true},        {"social.test", false},        {"chat.test", true},
      {"*.youtube.com", false},    {"*.music.youtube.com", true}, {"*.video.test", true},
      {"*.test", false},  // social.test
  };
  for (const auto& c : cases) EXPECT_EQ(relaxing.allowsAllCoveredBy(c.name), c.allowed) << c.name;

  // Excepting the category of a host does not free the paths listed elsewhere. VIDEO is excepted,
  // yet youtube.com/shorts is DOOMSCROLLING and video.test/clips/music is MUSIC, so neither host
  // is allowed whole. chat.test is, because both categories of its /rooms entry are excepted.
  const Policy excepted =
      Policy::fromTemplate(tmpl({"WORKING"}, {}, {"VIDEO", "MESSAGING", "SOCIAL_MEDIA"}), t);
  EXPECT_FALSE(excepted.allowsAllOf("youtube.com"));  // its shorts still
  EXPECT_FALSE(excepted.allowsAllOf("video.test"));   // its music clips
  EXPECT_FALSE(excepted.allowsAllOf("music.youtube.com"));
  EXPECT_TRUE(excepted.allowsAllOf("chat.test"));
}

// Version 2 must name its schema and wrap each list in an object with entries, while version 1, or
// a document without a version, takes bare lists. The forms do not mix: a list under version 2 and
// an object under version 1 are both refused. Two categories sharing an entry without a declared
// overlap still load.
TEST(CategoryTable, ReadsBothVersionsAndRefusesWhatIsNotATable) {
  struct Case {
    const char* name;
    const char* json;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"version 2",
       R"({"schema":"tarnwick-categories","version":2,"categories":{"NEWS":{"entries":["news.test"]}}})",
       true},
      {"version 2 with descriptions and overlaps",
       R"({"schema":"tarnwick-categories","version":2,"revision":"1","categories":{"NEWS":{"description":"d","entries":["news.test"]},"WORK":{"entries":["news.test"]}},"overlaps":{}})",
       true},
      {"an undeclared overlap is the checker's business",
       R"({"schema":"tarnwick-categories","version":2,"categories":{"NEWS":{"entries":["a.test"]},"VIDEO":{"entries":["a.test"]}}})",
       true},
      {"version 1", R"({"version":1,"categories":{"NEWS":["news.test"]}})", true},
      {"version 1 with its schema",
       R"({"schema":"tarnwick-categories","version":1,"categories":{"NEWS":["news.test"]}})", true},
      {"no version", R"({"categories":{"NEWS":["news.test"]}})", true},
      {"the categories alone", R"({"NEWS":["news.test"]})", true},
      {"a version 2 without its schema",
       R"({"version":2,"categories":{"NEWS":{"entries":["news.test"]}}})", false},
      {"another schema",
       R"({"schema":"other","version":2,"categories":{"NEWS":{"entries":["news.test"]}}})", false},
      {"a schema that is no text", R"({"schema":2,"version":2,"categories":{}})", false},
      {"version 3", R"({"schema":"tarnwick-categories","version":3,"categories":{}})", false},
      {"version 0", R"({"version":0,"categories":{}})", false},
      {"version as a text", R"({"schema":"tarnwick-categories","version":"2","categories":{}})",
       false},
      {"version 2 with a list",
       R"({"schema":"tarnwick-categories","version":2,"categories":{"NEWS":["news.test"]}})",
       false},
      {"version 2 without entries",
       R"({"schema":"tarnwick-categories","version":2,"categories":{"NEWS":{}}})", false},
      {"version 1 with an object",
       R"({"version":1,"categories":{"NEWS":{"entries":["news.test"]}}})", false},
      {"an entry that is no text",
       R"({"schema":"tarnwick-categories","version":2,"categories":{"NEWS":{"entries":["a.test",3]}}})",
       false},
      {"a null entry", R"({"version":1,"categories":{"NEWS":[null]}})", false},
      {"an entry naming no host",
       R"({"schema":"tarnwick-categories","version":2,"categories":{"NEWS":{"entries":["/feed"]}}})",
       false},
      {"no categories", R"({"schema":"tarnwick-categories","version":2})", false},
      {"categories as a list", R"({"version":1,"categories":[]})", false},
      {"a list", R"([])", false},
  };
  for (const auto& c : cases) {
    // Parsing stands outside the expectations, so a typing mistake in a row's JSON surfaces as a
    // parse error and is not taken for a refusal by fromJson.
    const auto doc = nlohmann::json::parse(c.json);
    if (c.valid) {
      EXPECT_NO_THROW(CategoryTable::fromJson(doc)) << c.name;
    } else {
      EXPECT_THROW(CategoryTable::fromJson(doc), std::invalid_argument) << c.name;
    }
  }
  // Entries as a person writes them read as browsers send them.
  const auto t = CategoryTable::fromJson(nlohmann::json::parse(
      R"({"schema":"tarnwick-categories","version":2,"categories":{"NEWS":{"entries":["https://www.Nëws.example/Welt"]}}})"));
  // The entry was reduced to the host xn--nws-jma.example with the prefix /welt. The request path
  // is compared without regard to case, so /Welt on a subdomain matches as well.
  EXPECT_EQ(t.categoriesOf("xn--nws-jma.example", "/welt/1"), Categories{"NEWS"});
  EXPECT_EQ(t.categoriesOf("a.nëws.example", "/Welt"), Categories{"NEWS"});
  // An entry with a path gives its category to that part only, so the root of the site has none.
  EXPECT_EQ(t.categoriesOf("xn--nws-jma.example", "/"), Categories{});
}

// The exception type tells the failures apart. A file that cannot be read or parsed gives
// std::runtime_error, and readable JSON that is no supported table gives std::invalid_argument.
// The latter derives from std::logic_error, so neither expectation can be met by the other kind.
TEST(CategoryTable, LoadRefusesAFileThatIsNotJson) {
  const twk::testing::TempDir temp;
  const auto& dir = temp.path();
  const auto write = [&](const char* name, const char* text) {
    // The stream is a temporary and is destroyed at the end of this statement, which flushes and
    // closes the file before load opens it.
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  };
  EXPECT_THROW(CategoryTable::load(write("broken.json", R"({"version":2,"categories":{)")),
               std::runtime_error);
  EXPECT_THROW(CategoryTable::load((dir / "missing.json").string()), std::runtime_error);
  EXPECT_THROW(CategoryTable::load(write("v9.json", R"({"version":9,"categories":{}})")),
               std::invalid_argument);
  const auto t = CategoryTable::load(write(
      "v2.json",
      R"({"schema":"tarnwick-categories","version":2,"categories":{"NEWS":{"entries":["news.test/today"]}}})"));
  EXPECT_EQ(t.categoriesOf("news.test", "/today"), Categories{"NEWS"});
}

// Generated lists far longer than any user's, checked against a walk through every entry.
class LargeLists : public ::testing::Test {
 protected:
  // The seed is fixed, so a failure can be repeated. Googletest builds a new fixture for each
  // test, so each one starts from the same state. Adding, removing or reordering a draw changes
  // all the data after it, and the minimum counts at the end of the tests depend on that data.
  std::mt19937 rng{20270104};

  // Gives a number from 0 to n - 1. n must not be 0, because the unsigned subtraction would wrap
  // round to the largest value.
  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  }

  // Names that share parents, so that one request matches entries at several levels.
  std::string host(const std::string& domain) {
    // Only 400 domains exist per prefix, for example d0.test to d399.test, so long lists are bound
    // to place many entries under the same parent.
    const std::string d = domain + std::to_string(below(400)) + ".test";
    // A quarter of the names are the bare domain, a quarter have one label more, and the remaining
    // half, cases 2 and 3, have two more.
    switch (below(4)) {
      case 0:
        return d;
      case 1:
        return "s" + std::to_string(below(20000)) + "." + d;
      default:
        return "h" + std::to_string(below(60000)) + ".s" + std::to_string(below(20000)) + "." + d;
    }
  }
  std::string path() {
    // /a, /a/b and /a/b/c nest, so several prefixes can match one request. /ab begins with the
    // same letters as /a without lying below it as a path segment, and the last one carries a
    // query.
    static const char* kPaths[] = {"/a", "/a/b", "/b", "/ab", "/a/b/c", "/c?x=1"};
    return kPaths[below(std::size(kPaths))];
  }
  // An entry as a user might type it.
  std::string entry(const std::string& domain = "d") {
    std::string e = host(domain);
    if (below(3) == 0) e += path();
    if (below(10) == 0) e = "https://www." + e;
    if (below(10) == 0) std::transform(e.begin(), e.end(), e.begin(), ::toupper);
    return e;
  }
  // A request near the entries: one of them, a name below it, beside it, or another path.
  std::pair<std::string, std::string> request(const std::vector<HostRule>& near) {
    // The rules passed in must not be empty, since below cannot draw from zero.
    const HostRule& r = near[below(near.size())];
    std::string h = r.host;
    switch (below(5)) {
      case 0:
        h = "x." + h;
        break;
      case 1:
        h = "n" + h;
        break;  // a look-alike, no subdomain
      case 2:
        // Drops the first label: s7.d5.test becomes d5.test, and d5.test becomes test, which no
        // generated entry matches.
        h = h.substr(h.find('.') + 1);
        break;
      default:
        break;
    }
    if (below(8) == 0) std::transform(h.begin(), h.end(), h.begin(), ::toupper);
    if (below(8) == 0) h += '.';
    // Half of the requests extend the rule's own prefix, so /a with /b added gives /a/b and lies
    // below the rule. The other half take an unrelated path, which may miss it.
    std::string p = below(2) ? r.pathPrefix + path() : path();
    return {h, p.empty() ? "/" : p};
  }
};

// CREATIVE together with an empty table leaves the always lists as the only rules, so a difference
// can only come from how they are looked up.
TEST_F(LargeLists, AlwaysListsDecideAsAWalkThroughEveryEntry) {
  SessionTemplate t = tmpl({"CREATIVE"});
  // Most block entries in one set of domains, the allow entries over both: where both lists
  // reach, which of them decides shows.
  for (int i = 0; i < 100'000; ++i) t.hardBlockUrls.push_back(entry(below(100) ? "d" : "e"));
  for (int i = 0; i < 20'000; ++i) t.hardAllowUrls.push_back(entry(below(2) ? "d" : "e"));
  std::vector<HostRule> block, allow, all;
  // Generated names have at least two labels and use plain letters and digits, so parsing yields a
  // rule and the dereference holds. The order of the list is kept, because the first matching
  // entry is the one reported.
  for (const auto& e : t.hardBlockUrls) block.push_back(*parseHostRule(e));
  for (const auto& e : t.hardAllowUrls) allow.push_back(*parseHostRule(e));
  all = block;
  all.insert(all.end(), allow.begin(), allow.end());
  const Policy policy = Policy::fromTemplate(t, CategoryTable());

  // The plain model is the first match in list order. It shares ruleMatches with the code under
  // test, so this test checks the lookup and its order, not the matching of a single rule. The
  // pointer stays valid because the vectors do not change after this point.
  const auto first = [](const std::vector<HostRule>& rules, const std::string& h,
                        const std::string& p) -> const HostRule* {
    for (const auto& r : rules) {
      if (ruleMatches(r, h, p)) return &r;
    }
    return nullptr;
  };
  int blocked = 0, allowed = 0;
  for (int i = 0; i < 300; ++i) {
    const auto [h, p] = request(all);
    Decision expected;
    // The block list is walked first and the allow list only when nothing there matched, which is
    // the rule that any block beats any allow. If neither matches, the default Decision is what
    // the policy must return.
    if (const auto* r = first(block, h, p)) {
      expected = {Verdict::Block, "always-block", r->typed};
      ++blocked;
    } else if (const auto* a = first(allow, h, p)) {
      expected = {Verdict::Allow, "always-allow", a->typed};
      ++allowed;
    }
    const auto d = policy.decide(h, p);
    EXPECT_EQ(d.verdict, expected.verdict) << h << p;
    EXPECT_EQ(d.reason, expected.reason) << h << p;
    EXPECT_EQ(d.entry, expected.entry) << h << p;

    // Only hosts are compared here, since a block entry with a path already rules out allowing the
    // whole name. Allow entries do not enter into it, because none of them can outrank a block.
    const bool anyBlock = std::any_of(block.begin(), block.end(),
                                      [&](const HostRule& r) { return hostMatches(r.host, h); });
    EXPECT_EQ(policy.allowsAllOf(h), !anyBlock) << h;
  }
  // The sample reaches both lists, not only the default.
  EXPECT_GT(blocked, 30);
  EXPECT_GT(allowed, 5);
}

// Compares categoriesOf with a direct search for the most specific entry. About 7,500 of the
// 30,000 entries are bare domains spread over 400 names, so the same entry often turns up under
// several categories and the merging of categories is tested as well.
TEST_F(LargeLists, CategoryEntriesDecideAsAWalkThroughEveryEntry) {
  static const char* kNames[] = {"VIDEO", "NEWS", "MUSIC", "GAMING", "SHOPPING"};
  struct Listed {
    HostRule rule;
    std::string category;
  };
  std::vector<Listed> listed;
  nlohmann::json categories = nlohmann::json::object();
  for (int i = 0; i < 30'000; ++i) {
    const std::string name = kNames[below(std::size(kNames))];
    const std::string e = entry();
    // Indexing creates the missing objects, and push_back turns the null value into an array. The
    // text goes in as typed, while the parsed form is kept beside it for the model.
    categories[name]["entries"].push_back(e);
    listed.push_back({*parseHostRule(e), name});
  }
  const auto table = CategoryTable::fromJson(
      {{"schema", "tarnwick-categories"}, {"version", 2}, {"categories", categories}});
  std::vector<HostRule> rules;
  for (const auto& l : listed) rules.push_back(l.rule);

  int found = 0;
  for (int i = 0; i < 400; ++i) {
    const auto [h, p] = request(rules);
    // The longest matching host, then the longest matching path on it.
    const HostRule* best = nullptr;
    for (const auto& r : rules) {
      if (!ruleMatches(r, h, p)) continue;
      // Comparing lengths is enough. Two hosts that match one request are both endings of the same
      // name, so equal length means the same host, and the same goes for two prefixes of one path.
      // On a tie the first is kept, which makes no difference because the categories are collected
      // by value below.
      if (!best || r.host.size() > best->host.size() ||
          (r.host.size() == best->host.size() && r.pathPrefix.size() > best->pathPrefix.size()))
        best = &r;
    }
    Categories expected;
    // Collects the category of each entry equal to the best one, not only the one found first. If
    // nothing matched, best is null and the expected set stays empty.
    for (const auto& l : listed) {
      if (best && l.rule.host == best->host && l.rule.pathPrefix == best->pathPrefix)
        expected.insert(l.category);
    }
    found += !expected.empty();
    EXPECT_EQ(table.categoriesOf(h, p), expected) << h << p;
  }
  // Without a minimum the test could pass on requests that match nothing, where both sides are
  // empty. At least 101 of the 400 must have found a category.
  EXPECT_GT(found, 100);
}

}  // namespace
}  // namespace twk::agent
