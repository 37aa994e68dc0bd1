// wtcore_to_html, allowed tags and their scopes: whatever a paragraph, heading, list item,
// definition half or link label leaves open is closed before it ends, and a closing tag with
// nothing of its name open in its scope is text, so a fragment cannot style or close the page
// around it.
#include <string>

#include "wt_api_fixture.h"

namespace wt_test {
namespace {

class HtmlTagScopesTest : public WtApiTest {};

std::string repeat(const std::string &unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

const std::string k_ext = "\" class=\"external\" rel=\"nofollow\">";

TEST_F(HtmlTagScopesTest, EachScopeClosesWhatItOpened) {
    const text_case cases[] = {
        // A paragraph is one scope over all its lines.
        {"paragraph across lines", "<b>x\ny</b>z", "<p><b>x\ny</b>z</p>\n"},
        {"blank line ends the paragraph", "<b>x\n\ny", "<p><b>x</b></p>\n<p>y</p>\n"},
        {"innermost first", "<b><i><u>x", "<p><b><i><u>x</u></i></b></p>\n"},
        {"heading ends the paragraph", "<i>a\n== H ==", "<p><i>a</i></p>\n<h2 id=\"H\">H</h2>\n"},
        {"list line ends the paragraph", "<u>a\n*b</u>",
         "<p><u>a</u></p>\n<ul>\n<li>b&lt;/u&gt;</li>\n</ul>\n"},
        {"preformatted line ends the paragraph", "<s>a\n b</s>",
         "<p><s>a</s></p>\n<pre>b&lt;/s&gt;</pre>\n"},
        {"comment cut at the line end", "<b>a<!-- x\nb</b>", "<p><b>a\nb</b></p>\n"},
        {"emphasis still closes per line", "<b>''x\ny</b>''", "<p><b><i>x</i>\ny</b><i></i></p>\n"},
        // Headings: after the emphasis closing step, before </hN>.
        {"heading", "== ''<b>H'' ==", "<h2 id=\"bH\"><i><b>H</i></b></h2>\n"},
        {"stray closer in a heading", "== a</span> ==", "<h2 id=\"a/span\">a&lt;/span&gt;</h2>\n"},
        // List items: before a nested list or the item's closing tag.
        {"item before its nested list", "*<b>a\n**b</b>\n*c",
         "<ul>\n<li><b>a</b>\n<ul>\n<li>b&lt;/b&gt;</li>\n</ul>\n</li>\n<li>c</li>\n</ul>\n"},
        {"sibling items", "#<sub>1\n#2</sub>",
         "<ol>\n<li><sub>1</sub></li>\n<li>2&lt;/sub&gt;</li>\n</ol>\n"},
        // Each half of a one-line definition.
        {"term opens, definition closes", ";<b>t:d</b>",
         "<dl>\n<dt><b>t</b></dt>\n<dd>d&lt;/b&gt;</dd>\n</dl>\n"},
        {"both halves", ";<i>t:<small>d",
         "<dl>\n<dt><i>t</i></dt>\n<dd><small>d</small></dd>\n</dl>\n"},
        // A label is a scope inside the enclosing one: before the trail and </a>.
        {"closer inside a label", "<b>[[A|x</b>]] y",
         "<p><b><a href=\"/wiki/A\">x&lt;/b&gt;</a> y</b></p>\n"},
        {"opener inside a label, with trail", "[[A|<b>x]]s y",
         "<p><a href=\"/wiki/A\"><b>x</b>s</a> y</p>\n"},
        {"external label", "[http://x <u>y] z</u>",
         "<p><a href=\"http://x" + k_ext + "<u>y</u></a> z&lt;/u&gt;</p>\n"},
        {"label inside a label", "[[A|<i>a [http://x <b>b</i>] c]]",
         "<p><a href=\"/wiki/A\"><i>a <a href=\"http://x" + k_ext +
             "<b>b&lt;/i&gt;</b></a> c</i></a></p>\n"},
        // Closing tags: the innermost entry of the name goes, the ones above it stay open.
        {"crossed", "<b><i>x</b>y", "<p><b><i>x</b>y</i></p>\n"},
        {"innermost of its name", "<b>1<i>2<b>3</b>4", "<p><b>1<i>2<b>3</b>4</i></b></p>\n"},
        {"span with attributes closes as span", "<span class=\"a\"><span>x</span>y</span>z</span>",
         "<p><span class=\"a\"><span>x</span>y</span>z&lt;/span&gt;</p>\n"},
        {"nothing open", "a</i>b</code>", "<p>a&lt;/i&gt;b&lt;/code&gt;</p>\n"},
        {"closer as nowiki text", "<b>x<nowiki></b></nowiki>", "<p><b>x&lt;/b&gt;</b></p>\n"},
        {"apostrophes do not open a tag", "'''x</b>'''", "<p><b>x&lt;/b&gt;</b></p>\n"},
        {"br is not tracked", "<br>a</br>", "<p><br>a&lt;/br&gt;</p>\n"},
    };
    for (const text_case &c : cases) EXPECT_EQ(html(c.input), c.expected) << c.name;
}

// 64 open tags per scope; a closing tag makes room again, and <br> needs none.
TEST_F(HtmlTagScopesTest, AtMost64OpenPerScope) {
    const std::string full = repeat("<b>", 64), closers = repeat("</b>", 64);
    const text_case cases[] = {
        {"65th opener is text", full + "<i>x</i>",
         "<p>" + full + "&lt;i&gt;x&lt;/i&gt;" + closers + "</p>\n"},
        {"room again after a closer", full + "</b><i>x",
         "<p>" + full + "</b><i>x</i>" + repeat("</b>", 63) + "</p>\n"},
        {"br at the cap", full + "<br />", "<p>" + full + "<br />" + closers + "</p>\n"},
        {"span with attributes at the cap", full + "<span id=a>",
         "<p>" + full + "&lt;span id=a&gt;" + closers + "</p>\n"},
        {"the cap spans a paragraph's lines", repeat("<b>", 40) + "\n" + repeat("<b>", 40),
         "<p>" + repeat("<b>", 40) + "\n" + repeat("<b>", 24) + repeat("&lt;b&gt;", 16) + closers +
             "</p>\n"},
        // Each label and each item counts on its own.
        {"label has its own 64", full + "[[A|" + full + "<b>]]",
         "<p>" + full + "<a href=\"/wiki/A\">" + full + "&lt;b&gt;" + closers + "</a>" + closers +
             "</p>\n"},
        {"items have their own 64", "*" + full + "\n*" + full,
         "<ul>\n<li>" + full + closers + "</li>\n<li>" + full + closers + "</li>\n</ul>\n"},
    };
    for (const text_case &c : cases) EXPECT_EQ(html(c.input), c.expected) << c.name;
}

// The indexes read the text as written; scopes are the renderer's alone.
TEST_F(HtmlTagScopesTest, IndexesAreUntouched) {
    EXPECT_EQ(links("<b>[[A|x</b>]] [[B|<i>y]]"),
              "[{\"target\":\"A\",\"text\":\"x</b>\"},{\"target\":\"B\",\"text\":\"<i>y\"}]");
    EXPECT_EQ(headings("== ''<b>H'' =="),
              "[{\"level\":2,\"text\":\"''<b>H''\",\"anchor\":\"bH\"}]");
}

}  // namespace
}  // namespace wt_test
