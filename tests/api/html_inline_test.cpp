// wtcore_to_html, inline level: emphasis, references, tags, comments, nowiki and links, each seen
// through a whole conversion, and the external-link numbering that spans a document.
#include <string>
#include <vector>

#include "inline_cases.h"
#include "wt_api_fixture.h"

namespace wt_test {
namespace {

class HtmlInlineTest : public WtApiTest {};

using inline_cases::external_link;

// The inline tables, each row that is a paragraph line converted as a whole document.
class HtmlInlineRow : public WtApiTest, public testing::WithParamInterface<text_case> {};

TEST_P(HtmlInlineRow, ParagraphOfOneLine) {
    EXPECT_EQ(html(GetParam().input), "<p>" + GetParam().expected + "</p>\n");
}

#define WT_INLINE_TABLE(name, table)              \
    INSTANTIATE_TEST_SUITE_P(name, HtmlInlineRow, \
                             testing::ValuesIn(paragraph_lines(inline_cases::table())), by_name())
WT_INLINE_TABLE(Comments, comments);
WT_INLINE_TABLE(Nowiki, nowiki);
WT_INLINE_TABLE(Tags, tags);
WT_INLINE_TABLE(SpanAccepted, accepted_spans);
WT_INLINE_TABLE(SpanRefused, span_refused);
WT_INLINE_TABLE(Apostrophes, apostrophes);
WT_INLINE_TABLE(ApostropheStates, apostrophe_states);
WT_INLINE_TABLE(ApostropheClosing, apostrophe_closing);
WT_INLINE_TABLE(References, references);
WT_INLINE_TABLE(Text, text);
WT_INLINE_TABLE(Internal, internal);
WT_INLINE_TABLE(InternalTrails, internal_trails);
WT_INLINE_TABLE(InternalLabels, internal_labels);
WT_INLINE_TABLE(InternalMalformed, internal_malformed);
WT_INLINE_TABLE(External, external);
WT_INLINE_TABLE(ExternalSeparators, external_separators);
WT_INLINE_TABLE(BareUrls, bare_urls);
#undef WT_INLINE_TABLE

// What a slice cannot show: emphasis, comments and nowiki end with their line.
TEST_F(HtmlInlineTest, NothingInlineSpansLines) {
    EXPECT_EQ(html("''a\nb''"), "<p><i>a</i>\nb<i></i></p>\n");
    EXPECT_EQ(html("a<!-- x\n-->b"), "<p>a\n--&gt;b</p>\n");
    EXPECT_EQ(html("<nowiki>a\nb</nowiki>"), "<p>&lt;nowiki&gt;a\nb&lt;/nowiki&gt;</p>\n");
}

// One counter per conversion: every kind of line shares it, preformatted lines do not count, and
// the next conversion starts again at 1.
TEST_F(HtmlInlineTest, ExternalLinkCounterSpansTheDocument) {
    const std::string doc =
        "[http://a]\n"
        "*[http://b]\n"
        "==[http://c]==\n"
        ";[http://d]:[http://e]\n"
        " [http://f]\n"
        "[http://g lab] [http://h]\n"
        "\n"
        "[[A|[http://i] z]]";
    std::string expected = "<p>" + external_link("http://a", "[1]") + "</p>\n";
    expected += "<ul>\n<li>" + external_link("http://b", "[2]") + "</li>\n</ul>\n";
    expected += "<h2 id=\"[http://c]\">" + external_link("http://c", "[3]") + "</h2>\n";
    expected += "<dl>\n<dt>" + external_link("http://d", "[4]") + "</dt>\n<dd>" +
                external_link("http://e", "[5]") + "</dd>\n</dl>\n";
    expected += "<pre>[http://f]</pre>\n";
    expected += "<p>" + external_link("http://g", "lab") + " " + external_link("http://h", "[6]") +
                "</p>\n";
    expected += "<p><a href=\"/wiki/A\">" + external_link("http://i", "[7]") + " z</a></p>\n";
    EXPECT_EQ(html(doc), expected);
    EXPECT_EQ(html(doc), expected) << "the second conversion did not start again at [1]";
    EXPECT_EQ(html("[http://x]\n\n[http://y]"), std::string("<p>") +
                                                    external_link("http://x", "[1]") + "</p>\n<p>" +
                                                    external_link("http://y", "[2]") + "</p>\n");
    // The JSON calls in between have no counter of their own to disturb.
    api().links_json("[http://z]");
    EXPECT_EQ(html("[http://x]"), std::string("<p>") + external_link("http://x", "[1]") + "</p>\n");
}

// Every inline rule in one document, across headings, paragraphs, lists and preformatted text.
TEST_F(HtmlInlineTest, WholeDocument) {
    const std::string doc =
        "== Intro & ''notes'' ==\n"
        "'''Bold''' and ''italic'' with <span class=\"note\">a span</span><!-- hidden --> and "
        "<nowiki>[[raw]]</nowiki>.\n"
        "See [[Main Page|the main page]]s, [http://example.org site], [http://example.org/x] and "
        "http://bare.example/a?b=1&c=2.\n"
        "&copy; &amp; &#169; <div>x</div> <br /> a<b <span onclick=\"evil()\">s</span>\n"
        "* item with [[Link]]<!-- open [[Hidden]]\n"
        "# x\n"
        " pre ''x'' <b>\n";
    std::string expected =
        "<h2 id=\"Intro_notes\">Intro &amp; <i>notes</i></h2>\n"
        "<p><b>Bold</b> and <i>italic</i> with <span class=\"note\">a span</span> and [[raw]].\n"
        "See <a href=\"/wiki/Main_Page\">the main pages</a>, ";
    expected += external_link("http://example.org", "site") + ", " +
                external_link("http://example.org/x", "[1]") + " and " +
                external_link("http://bare.example/a?b=1&c=2.", "http://bare.example/a?b=1&c=2.");
    expected +=
        "\n&amp;copy; &amp; &#169; &lt;div&gt;x&lt;/div&gt; <br /> a&lt;b &lt;span "
        "onclick=\"evil()\"&gt;s&lt;/span&gt;</p>\n"
        "<ul>\n<li>item with <a href=\"/wiki/Link\">Link</a></li>\n</ul>\n"
        "<ol>\n<li>x</li>\n</ol>\n"
        "<pre>pre ''x'' &lt;b&gt;</pre>\n";
    EXPECT_EQ(html(doc), expected);
}

}  // namespace
}  // namespace wt_test
