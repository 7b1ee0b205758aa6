/*
 * Checks htmlToText by comparing its whole result, so a stray space or line break fails a case as
 * surely as a wrong word does.
 */
#include "HtmlText.h"

#include <gtest/gtest.h>

namespace grv::cli {
namespace {

TEST(HtmlText, ParameterHelpBecomesItsRowsAndParagraph) {
  // Each row's first cell has no closing tag, so the single space in "type double" has to come
  // from the cell that opens next.
  const std::string help =
      "<!DOCTYPE html><html><head><style type=\"text/css\">.body { font-family: \"Segoe UI\"; }"
      "    .paramtable { width: 100%; }</style></head><body><table border=\"0\" "
      "class=\"paramtable\"><tr><td><b>type</b><td class=\"b\">double</td></tr><tr><td><b>default"
      "</b><td class=\"b\">10</td></tr></table><p class=\"help\">Define the optimal edge "
      "length.</p></body></html>";
  EXPECT_EQ(htmlToText(help), "type double\ndefault 10\nDefine the optimal edge length.");
}

TEST(HtmlText, DecodesReferencesAndKeepsWhatIsNotMarkup) {
  struct Case {
    const char *html;
    const char *text;
  };
  // A "<" followed by a space is text, not a tag, and "&eacute;" stays as written instead of being
  // dropped.
  const Case cases[] = {
      {"a &amp; b &lt;c&gt; &quot;d&quot; &#65;&#x42; &eacute;", "a & b <c> \"d\" AB &eacute;"},
      {"Number of times   it runs. ", "Number of times it runs."},
      {"x < y and y > z", "x < y and y > z"},
      {"one<br>two<BR/>three", "one\ntwo\nthree"},
      {"kept<!-- dropped <b>x</b> -->text", "kepttext"},
      {"", ""},
      {"<script>ignored()</script>shown", "shown"},
      {"<p>unclosed", "unclosed"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(htmlToText(c.html), c.text) << c.html;
}

} // namespace
} // namespace grv::cli
