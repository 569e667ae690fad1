/*
 * Tests the category check on small tables put together from text fragments. The fragments form
 * one sound table; each fault case swaps or adds a single part, so that exactly one fault should
 * come out. Two further tests cover the agent's own category list and the run on a real file with
 * its exit status.
 */
#include <gtest/gtest.h>

#include "category_check.h"
#include "twk/testing/temp_dir.h"

#include <fstream>
#include <sstream>

namespace twk::tools {
namespace {

// A short list of its own keeps the tables small and the tests independent of the categories the
// agent knows.
const std::vector<std::string> kKnown = {"MESSAGING", "MUSIC", "VIDEO", "WORK"};

// "youtube.com" and "youtube.com/shorts" stand together to show that a path makes a separate
// entry.
const std::string kVideo =
    R"("VIDEO": {"description": "Video.", "entries": ["youtube.com", "ytimg.com", "youtube.com/shorts"]})";
// The capital letter and the "ë" are deliberate: entries may be written this way, and only their
// keys are normalised. "music.youtube.com" is another host than "youtube.com", so it makes no
// overlap with VIDEO.
const std::string kMusic =
    R"("MUSIC": {"description": "Music.", "entries": ["music.youtube.com", "Spotify.com", "nëws.example"]})";
// "slack.com" is listed here and in kWork, which makes the one overlap that kSlack declares.
// Changing any of the three alone brings a fault into every table built from them.
const std::string kMessaging =
    R"("MESSAGING": {"description": "Chat.", "entries": ["slack.com", "web.whatsapp.com"]})";
const std::string kWork =
    R"("WORK": {"description": "Work.", "entries": ["slack.com", "zoom.us"]})";
const std::string kSlack =
    R"("slack.com": {"categories": ["WORK", "MESSAGING"], "why": "Chat used at work."})";

// The defaults give a sound header and the one overlap that is needed, so a case names only the
// part it breaks. The revision is fixed, as no case here varies it.
std::string file(const std::string& categories, const std::string& overlaps = kSlack,
                 const std::string& header = R"("schema": "tarnwick-categories", "version": 2)") {
  return "{" + header + R"(, "revision": "2027.01.1", "categories": {)" + categories +
         R"(}, "overlaps": {)" + overlaps + "}}";
}

// Takes the whole VIDEO member and not just its entries, so a case can also add a second category
// after it, as the COOKING and the doubled VIDEO cases do.
std::string with(const std::string& video) {
  return file(video + ", " + kMusic + ", " + kMessaging + ", " + kWork);
}

// The list is pasted in as raw JSON, so the caller writes the quotes itself and can also pass a
// value that is not a text, such as 42.
std::string entries(const std::string& list) {
  return R"("VIDEO": {"description": "Video.", "entries": [)" + list + "]}";
}

// Must stay below the fragments: globals of one source file are initialised in order of
// definition, and with() reads kMusic, kMessaging, kWork and kSlack.
const std::string kClean = with(kVideo);

std::string allFaults(const CategoryReport& r) {
  std::string out;
  for (const auto& f : r.faults) out += f + "\n";
  return out;
}

TEST(CategoryCheck, ASoundFileHasNoFaultAndCountsItsEntries) {
  const auto report = checkCategoriesText(kClean, kKnown);
  EXPECT_TRUE(report.faults.empty()) << allFaults(report);
  EXPECT_EQ(report.counts.at("VIDEO"), 3u);
  EXPECT_EQ(report.counts.at("WORK"), 2u);
  // 3 for VIDEO, 3 for MUSIC, 2 for MESSAGING and 2 for WORK; "slack.com" counts in both of its
  // categories.
  EXPECT_EQ(report.total, 10u);
}

TEST(CategoryCheck, ReportsEachFaultOnce) {
  struct Case {
    const char* name;
    std::string text;
    const char* fault;  // the one line expected, or a part of it
  };
  // Each text has to be sound but for the one fault. The entry "youtube.com:443" can stand alone
  // in its list because a category is called empty by its written list, not by its sound entries.
  // In the doubled VIDEO case both copies are alike, so whichever the parser keeps is sound and
  // only the repeated key is reported.
  const std::vector<Case> cases = {
      {"not JSON", R"({"schema": "tarnwick-categories", )", "not JSON"},
      {"another schema",
       file(kVideo + ", " + kMusic + ", " + kMessaging + ", " + kWork, kSlack,
            R"("schema": "tarnwick-sites", "version": 2)"),
       R"("schema" must be "tarnwick-categories")"},
      {"version 1",
       file(kVideo + ", " + kMusic + ", " + kMessaging + ", " + kWork, kSlack,
            R"("schema": "tarnwick-categories", "version": 1)"),
       R"("version" must be 2)"},
      {"IPv4 address", with(entries(R"("youtube.com", "192.0.2.1")")),
       R"(VIDEO: "192.0.2.1" is an IP address)"},
      {"IPv6 address", with(entries(R"("youtube.com", "[2001:db8::1]")")), "is an IP address"},
      {"no dot", with(entries(R"("youtube.com", "localhost")")),
       "\"localhost\" is a name without a dot"},
      {"port", with(entries(R"("youtube.com:443")")), "\"youtube.com:443\" has a port"},
      {"user info", with(entries(R"("me@youtube.com")")), "has user info"},
      {"query", with(entries(R"("youtube.com/watch?v=1")")), "has a query or fragment"},
      {"fragment", with(entries(R"("youtube.com#top")")), "has a query or fragment"},
      {"scheme", with(entries(R"("https://youtube.com")")), "has a scheme"},
      {"white space", with(entries(R"("you tube.com")")), "white space"},
      // parseHostRule refuses it, as the agent's loader would.
      {"broken A-label", with(entries(R"("xn--zz.example")")),
       "\"xn--zz.example\" is not a valid host name"},
      {"empty label", with(entries(R"("a..example")")), "is not a valid host name"},
      {"label with a hyphen first", with(entries(R"("-bad.example")")), "is not a valid host name"},
      {"not a text", with(entries(R"("youtube.com", 42)")), "VIDEO: 42 is not a text"},
      // Repeats are found after normalisation: case, a trailing dot, "www.", A-labels.
      {"repeat in another case", with(entries(R"("youtube.com", "YouTube.com.")")),
       R"(VIDEO: "YouTube.com." repeats "youtube.com")"},
      {"repeat with www", with(entries(R"("youtube.com", "www.youtube.com")")), "repeats"},
      {"repeat as A-label", with(entries(R"("müller.example", "xn--mller-kva.example")")),
       R"("xn--mller-kva.example" repeats "müller.example")"},
      {"repeat with a path", with(entries(R"("youtube.com/shorts", "YouTube.com/Shorts")")),
       "repeats"},
      {"undeclared overlap", with(entries(R"("zoom.us")")),
       R"("zoom.us" is listed in VIDEO, WORK but not declared in "overlaps")"},
      {"overlap under other categories", with(entries(R"("youtube.com", "Slack.com")")),
       "overlap \"slack.com\" is declared for MESSAGING, WORK but listed in MESSAGING, VIDEO, "
       "WORK"},
      {"overlap that no longer occurs",
       file(kVideo + ", " + kMusic + ", " + kMessaging +
            R"(, "WORK": {"description": "Work.", "entries": ["zoom.us"]})"),
       "overlap \"slack.com\" no longer occurs: listed in MESSAGING only"},
      {"overlap without a reason",
       file(kVideo + ", " + kMusic + ", " + kMessaging + ", " + kWork,
            R"("slack.com": {"categories": ["WORK", "MESSAGING"], "why": " "})"),
       "overlap \"slack.com\" gives no reason"},
      {"empty category",
       file(kVideo + R"(, "MUSIC": {"description": "Music.", "entries": []}, )" + kMessaging +
            ", " + kWork),
       "category MUSIC is empty"},
      {"category the agent does not know",
       with(kVideo + R"(, "COOKING": {"description": "Recipes.", "entries": ["recipes.example"]})"),
       "category COOKING is not one the agent knows"},
      {"category missing", file(kVideo + ", " + kMessaging + ", " + kWork),
       "category MUSIC is missing"},
      {"category without a description", with(R"("VIDEO": {"entries": ["youtube.com"]})"),
       "category VIDEO has no description"},
      // A JSON reader keeps only one of the two, so the other's entries would vanish unseen.
      {"category named twice", with(kVideo + ", " + kVideo),
       "\"VIDEO\" is named twice in one object"},
  };
  for (const auto& c : cases) {
    const auto report = checkCategoriesText(c.text, kKnown);
    // The exact count is what shows that one mistake does not set off further faults, for example
    // a wrong overlap that is also reported as undeclared.
    EXPECT_EQ(report.faults.size(), 1u) << c.name << ":\n" << allFaults(report);
    // EXPECT_EQ lets the test go on after a failure, so an empty list must be skipped before
    // faults[0] is read.
    if (report.faults.empty()) continue;
    EXPECT_NE(report.faults[0].find(c.fault), std::string::npos)
        << c.name << ": " << report.faults[0];
  }
}

TEST(CategoryCheck, KnowsTheCategoriesByTheAgentsOwnLists) {
  // Without a second argument the agent's own categories apply. The small table lacks some of
  // them, so several faults are expected and each is searched for in the joined text.
  const auto report = checkCategoriesText(
      with(kVideo + R"(, "COOKING": {"description": "Recipes.", "entries": ["recipes.example"]})"));
  const std::string faults = allFaults(report);
  EXPECT_NE(faults.find("category COOKING is not one the agent knows"), std::string::npos)
      << faults;
  EXPECT_NE(faults.find("category SEARCH is missing"), std::string::npos) << faults;
  // The other direction: a category that the agent does know must not be reported as unknown.
  EXPECT_EQ(faults.find("category VIDEO is not"), std::string::npos) << faults;
}

TEST(CategoryCheck, RunsOnAFileAndExitsByItsFaults) {
  const testing::TempDir dir;
  const auto write = [&](const char* name, const std::string& text) {
    const auto path = dir.path() / name;
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before its path is used.
    std::ofstream(path) << text;
    return path.string();
  };
  std::ostringstream out, err;
  // Neither "revision" nor "categories" is there, so more than one line is written; the test looks
  // for one of them in full, with the path in front and the line end.
  const auto bad = write("bad.json", R"({"schema": "tarnwick-categories", "version": 2})");
  EXPECT_EQ(runCategoryCheck(bad, out, err), 1);
  EXPECT_NE(err.str().find(bad + ": \"revision\" must be a text\n"), std::string::npos)
      << err.str();
  // With any fault no counts may be printed.
  EXPECT_EQ(out.str(), "");

  // Emptied so that the next check sees only what the second run writes.
  err.str("");
  EXPECT_EQ(runCategoryCheck((dir.path() / "absent.json").string(), out, err), 1);
  EXPECT_NE(err.str().find("cannot be read"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace twk::tools
