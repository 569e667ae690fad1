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
      renderBlockPage("<script>alert('x')</script> write", "evil\"><img src=x>.test");
  EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; write"), std::string::npos);
  EXPECT_NE(page.find("evil&quot;&gt;&lt;img src=x&gt;.test"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
}

TEST(BlockPage, LeavesOutAnEmptyIntent) {
  EXPECT_EQ(renderBlockPage("", "x.test").find("class=\"intent\""), std::string::npos);
}

TEST(ErrorPage, EscapesItsDetail) {
  const std::string page = renderErrorPage("Bad <thing>", "host <b>x</b>");
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("Bad &lt;thing&gt;"), std::string::npos);
}

}  // namespace
}  // namespace twk::agent
