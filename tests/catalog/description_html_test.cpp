// Markdown from Modrinth becomes HTML the window may show: the allow-list
// keeps layout and links and drops scripts, event attributes and foreign
// link schemes.
#include "catalog/description_html.hpp"

#include <gtest/gtest.h>

namespace ov::catalog {
namespace {

TEST(DescriptionHtml, ScriptsAndForeignSchemesAreRemoved) {
  // The tab and mixed case in the second link matter because browsers ignore both when they read a
  // scheme, so a plain search for "javascript:" would miss it.
  std::string html = sanitize_description_html(
      "# Title\n\n<script>alert('x')</script>\n\n[bad](javascript:alert(1)) "
      "<a href=\"JaVa\tScRiPt:alert(2)\" onclick=\"steal()\">also bad</a> [good](https://example.com/a?b=1&c=2)\n\n"
      "<style>body{}</style><img src=\"https://cdn.example/i.png\" title=\"t\" width=\"20\" align=\"left\" onerror=\"x()\">\n\n"
      "<details open><summary>More</summary>inside</details>\n");
  EXPECT_EQ(html.find("script"), std::string::npos) << html;
  // Stands for the contents as well as the tags: dropping only the script tags would leave their
  // alert text on the page.
  EXPECT_EQ(html.find("alert"), std::string::npos) << html;
  EXPECT_EQ(html.find("onclick"), std::string::npos) << html;
  EXPECT_EQ(html.find("onerror"), std::string::npos) << html;
  EXPECT_EQ(html.find("body{}"), std::string::npos) << html;
  EXPECT_NE(html.find("<h1>Title</h1>"), std::string::npos) << html;
  // A refused scheme costs the link its href, while its text and the rel stay.
  EXPECT_NE(html.find("<a rel=\"noopener noreferrer\">bad</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"https://example.com/a?b=1&amp;c=2\" rel=\"noopener noreferrer\">good</a>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<img src=\"https://cdn.example/i.png\" title=\"t\" width=\"20\" align=\"left\">"),
            std::string::npos)
      << html;
  // An attribute without a value is written out with an empty one.
  EXPECT_NE(html.find("<details open=\"\"><summary>More</summary>inside</details>"), std::string::npos) << html;
}

TEST(DescriptionHtml, ExtensionsRenderAndUnknownElementsKeepTheirText) {
  std::string html = sanitize_description_html("| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~ <marquee>moving</marquee>\n\n- [x] done\n");
  EXPECT_NE(html.find("<table>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td>1</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<del>old</del>"), std::string::npos) << html;
  // The element goes but its text stays, which differs from script and style, whose contents go
  // too.
  EXPECT_NE(html.find(" moving"), std::string::npos) << html;
  EXPECT_EQ(html.find("marquee"), std::string::npos) << html;
  // The done item in the list must not bring a checkbox input along.
  EXPECT_EQ(html.find("<input"), std::string::npos) << html;
  // Blank input gives an empty string rather than an empty paragraph.
  EXPECT_EQ(sanitize_description_html(" \n\t "), "");
  // Web addresses are not the only links kept: mailto and relative ones keep their href.
  EXPECT_EQ(sanitize_description_html("mail <a href=\"mailto:a@b.c\">me</a> or <a href=\"/relative\">here</a>"),
            "<p>mail <a href=\"mailto:a@b.c\" rel=\"noopener noreferrer\">me</a> or "
            "<a href=\"/relative\" rel=\"noopener noreferrer\">here</a></p>\n");
}

}  // namespace
}  // namespace ov::catalog
