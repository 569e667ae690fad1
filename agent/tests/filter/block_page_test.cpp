#include <gtest/gtest.h>

#include "filter/block_page.h"

namespace twk::agent {
namespace {

TEST(HtmlEscape, EscapesEveryMarkupCharacter) {
  EXPECT_EQ(htmlEscape(R"(<a href="x" onclick='y'>&</a>)"),
            "&lt;a href=&quot;x&quot; onclick=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
  EXPECT_EQ(htmlEscape("plain text"), "plain text");
  EXPECT_EQ(htmlEscape("&amp;"), "&amp;amp;") << "already escaped text is escaped again";
}

TEST(BlockPage, ShowsIntentAndSiteButNoMarkupFromThem) {
  const std::string page =
      renderBlockPage("<script>alert('x')</script> write", "evil\"><img src=x>.test", "");
  EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; write"), std::string::npos);
  EXPECT_NE(page.find("evil&quot;&gt;&lt;img src=x&gt;.test"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
}

TEST(BlockPage, LeavesOutAnEmptyIntent) {
  EXPECT_EQ(renderBlockPage("", "x.test", "").find("class=\"intent\""), std::string::npos);
}

TEST(BlockPageTimeLeft, CountsWholeMinutesDownInPlainWords) {
  constexpr std::int64_t kNow = 1'800'000'000;
  struct Case {
    std::int64_t secondsLeft;
    const char* text;
  };
  const std::vector<Case> cases = {
      {25 * 60, "This session ends in 25 minutes."},
      {25 * 60 + 59, "This session ends in 25 minutes."},  // never more than there is
      {65 * 60, "This session ends in 1 hour 5 minutes."},
      {60 * 60, "This session ends in 1 hour."},
      {2 * 3600 + 60, "This session ends in 2 hours 1 minute."},
      {26 * 3600, "This session ends in 26 hours."},
      {60, "This session ends in 1 minute."},
      {59, "This session ends in less than a minute."},
      {0, "This session ends in less than a minute."},
      // Past its end, while the daemon is stopping the agent.
      {-30, "This session ends in less than a minute."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timeLeftText(kNow + c.secondsLeft, kNow), c.text) << c.secondsLeft;
  }
  EXPECT_EQ(timeLeftText(std::nullopt, kNow), "") << "no end, no word about time";
}

TEST(BlockPage, ShowsTheTimeLeftOnlyWhenThereIsSome) {
  const std::string page =
      renderBlockPage("write", "news.test", "", "This session ends in 25 minutes.");
  EXPECT_NE(page.find("<p class=\"time\">This session ends in 25 minutes.</p>"), std::string::npos);
  EXPECT_EQ(renderBlockPage("write", "news.test", "").find("class=\"time\""), std::string::npos);
}

TEST(BlockReason, NamesTheRuleAndTheSessionsActivity) {
  using Modes = std::vector<std::string>;
  struct Case {
    std::string reason;
    Modes activities;
    std::string text;
  };
  const Case cases[] = {
      {"always-block", {"WORKING"}, "You chose to block this site."},
      {"always-block", {}, "You chose to block this site."},
      {"category:NEWS", {"WORKING"}, "News is blocked during this working session."},
      {"category:SOCIAL_MEDIA",
       {"STUDYING"},
       "Social Media is blocked during this studying session."},
      {"category:PODCASTS", {"CREATIVE"}, "Podcasts are blocked during this creative session."},
      {"category:WORK", {"RELAXING"}, "Work is blocked during this relaxing session."},
      {"category:ADULT_CONTENT",
       {"WORKING", "WORKING"},
       "Adult Content is blocked during this working session."},
      // Mixed, unknown or no activities fall back to the plain name.
      {"category:VIDEO", {"STUDYING", "WORKING"}, "Video is blocked during this focus session."},
      {"category:VIDEO", {"JUGGLING"}, "Video is blocked during this focus session."},
      {"category:VIDEO", {}, "Video is blocked during this focus session."},
      // A category added to the table before the App has a label for it.
      {"category:SHORT_VIDEO", {"WORKING"}, "Short video is blocked during this working session."},
      {"category:", {"WORKING"}, "This site is blocked during this working session."},
      {"", {"WORKING"}, "This site is blocked during this working session."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blockReasonText(c.reason, c.activities), c.text) << c.reason;
  }
}

TEST(BlockPage, ShowsTheReasonEscapedInBothThemes) {
  const std::string page = renderBlockPage("write", "news.test", "News <b>is</b> blocked.");
  EXPECT_NE(page.find("<p class=\"reason\">News &lt;b&gt;is&lt;/b&gt; blocked.</p>"),
            std::string::npos);
  EXPECT_EQ(renderBlockPage("write", "x.test", "").find("class=\"reason\""), std::string::npos);
  // The App's light colours by default, its dark ones when the system asks for dark.
  const auto dark = page.find("@media (prefers-color-scheme: dark)");
  ASSERT_NE(dark, std::string::npos);
  for (const char* light : {"#1A2725", "#F8FAF8", "#1B775C", "#EBF1ED"}) {
    const auto at = page.find(light);
    EXPECT_TRUE(at != std::string::npos && at < dark) << light;
  }
  for (const char* darkColour : {"#E8F0F4", "#111B20", "#00D4AA", "#0B1518"}) {
    EXPECT_NE(page.find(darkColour, dark), std::string::npos) << darkColour;
  }
}

TEST(BlockPage, OnlyDocumentLoadsGetThePage) {
  struct Case {
    RequestKind kind;
    bool page;
  };
  const Case cases[] = {
      {{"GET", "text/html,application/xhtml+xml", "", ""}, true},
      {{"GET", "text/html", "document", ""}, true},
      {{"GET", "text/html", "IFRAME", ""}, true},
      {{"GET", "TEXT/HTML", "frame", ""}, true},
      {{"GET", "text/html", "image", ""}, false},
      {{"GET", "text/html", "script", ""}, false},
      {{"GET", "*/*", "empty", ""}, false},  // fetch()
      {{"GET", "text/html", "empty", ""}, false},
      {{"GET", "text/html", "", "XMLHttpRequest"}, false},
      {{"GET", "application/json", "", ""}, false},
      {{"GET", "text/html, application/json", "", ""}, false},
      {{"GET", "image/avif,image/webp,*/*", "", ""}, false},
      {{"GET", "", "", ""}, false},
      {{"OPTIONS", "text/html", "", ""}, false},  // a CORS preflight
      {{"POST", "text/html", "document", ""}, false},
      {{"HEAD", "text/html", "document", ""}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wantsBlockPage(c.kind), c.page)
        << c.kind.method << " accept=" << c.kind.accept << " dest=" << c.kind.fetchDest
        << " requested-with=" << c.kind.requestedWith;
  }
}

TEST(ErrorPage, EscapesItsDetail) {
  const std::string page = renderErrorPage("Bad <thing>", "host <b>x</b>");
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("Bad &lt;thing&gt;"), std::string::npos);
}

}  // namespace
}  // namespace twk::agent
