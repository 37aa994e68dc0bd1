// wtcore_to_html, inline level: emphasis, references, tags, comments, nowiki and links, each seen
// through a whole conversion, and the external-link numbering that spans a document.
#include <string>
#include <vector>

#include "wt_api_fixture.h"

namespace wt_test {
namespace {

class HtmlInlineTest : public WtApiTest {};

const std::string k_ext = "\" class=\"external\" rel=\"nofollow\">";

std::string ext(const std::string &url, const std::string &text) {
    return "<a href=\"" + url + k_ext + text + "</a>";
}

// Single-line documents: each renders as one paragraph around the inline output.
void expect_paragraphs(const std::vector<WtCase> &cases) {
    for (const auto &c : cases) {
        const char *out = wt_api().to_html(c.input.c_str(), nullptr);
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(std::string(out), "<p>" + c.expected + "</p>\n")
            << c.name << "\ninput: " << c.input;
    }
}

TEST_F(HtmlInlineTest, Emphasis) {
    expect_paragraphs({
        {"italic", "''a''", "<i>a</i>"},
        {"bold", "'''a'''", "<b>a</b>"},
        {"both", "'''''a'''''", "<b><i>a</i></b>"},
        {"four apostrophes", "''''a''''", "'<b>a'</b>"},
        {"six apostrophes", "''''''", "<b><i>'</i></b>"},
        {"seven apostrophes", "'''''''", "<b><i></i></b>"},
        {"one apostrophe", "it's", "it's"},
        {"unclosed italic", "''a", "<i>a</i>"},
        {"italic inside bold", "'''a''b", "<b>a<i>b</i></b>"},
        {"italic closes first", "''a'''b", "<i>a<b>b</i></b>"},
        {"five while bold", "'''a'''''b''", "<b>a</b><i>b</i>"},
        {"five while italic", "''a'''''b'''", "<i>a</i><b>b</b>"},
        {"tags leave the flags alone", "<i>x''y", "<i>x<i>y</i></i>"},
    });
    EXPECT_EQ(html("''a\nb''"), "<p><i>a</i>\nb<i></i></p>\n");
}

TEST_F(HtmlInlineTest, TextAndReferences) {
    expect_paragraphs({
        {"angle brackets", "a < b > c", "a &lt; b &gt; c"},
        {"quotes stay", "\"x\" 'y'", "\"x\" 'y'"},
        {"named references", "&amp;&lt;&gt;&quot;&apos;&nbsp;&ndash;&mdash;",
         "&amp;&lt;&gt;&quot;&apos;&nbsp;&ndash;&mdash;"},
        {"numeric references", "&#123; &#x1F; &#X1f; &#abc; &#; &#x;",
         "&#123; &#x1F; &#X1f; &#abc; &#; &#x;"},
        {"not references", "&copy; & &; a&b &nbsp &#12 &AMP;",
         "&amp;copy; &amp; &amp;; a&amp;b &amp;nbsp &amp;#12 &amp;AMP;"},
        {"reference at the very end", "&#", "&amp;#"},
        {"non-ASCII passes", "Caf\xc3\xa9 \xe2\x80\x94 \x7f", "Caf\xc3\xa9 \xe2\x80\x94 \x7f"},
    });
}

TEST_F(HtmlInlineTest, Tags) {
    const std::string allowed =
        "<br><br/><br /><code>c</code><s>s</s><del>d</del><sub>1</sub><sup>2</sup><u>u</u>"
        "<b>b</b><i>i</i><span>p</span><small>m</small>";
    expect_paragraphs({
        {"the whole table", allowed, allowed},
        {"other tags", "<div>x</div><script>", "&lt;div&gt;x&lt;/div&gt;&lt;script&gt;"},
        {"upper case", "<B>x</B>", "&lt;B&gt;x&lt;/B&gt;"},
        {"extra spaces", "<br ><b >< b>", "&lt;br &gt;&lt;b &gt;&lt; b&gt;"},
        {"span with allowed attributes", "<span style=\"color:red\">y</span>",
         "<span style=\"color:red\">y</span>"},
        {"every allowed name", "<span class=\"a\" id=b1 title=\"t t\" lang=en dir=\"rtl\">z</span>",
         "<span class=\"a\" id=b1 title=\"t t\" lang=en dir=\"rtl\">z</span>"},
        {"unquoted value", "<span class=a.b-c_d>x</span>", "<span class=a.b-c_d>x</span>"},
        {"event handler", "<span onclick=\"x()\">y</span>",
         "&lt;span onclick=\"x()\"&gt;y&lt;/span&gt;"},
        {"handler after an allowed name", "<span class=\"a\" onmouseover=\"x\">",
         "&lt;span class=\"a\" onmouseover=\"x\"&gt;"},
        {"quoted value cut by >", "<span title=\"a>b\">", "&lt;span title=\"a&gt;b\"&gt;"},
        {"quoted value with <", "<span title=\"a<b\">", "&lt;span title=\"a&lt;b\"&gt;"},
        {"unquoted value with a colon", "<span class=a:b>", "&lt;span class=a:b&gt;"},
        {"style url(", "<span style=\"background:url(x)\">",
         "&lt;span style=\"background:url(x)\"&gt;"},
        {"style expression", "<span style=\"width:expression(1)\">",
         "&lt;span style=\"width:expression(1)\"&gt;"},
        {"style javascript", "<span style=\"x:javascript\">",
         "&lt;span style=\"x:javascript\"&gt;"},
        {"style @import", "<span style=\"@import x\">", "&lt;span style=\"@import x\"&gt;"},
        {"style behavior", "<span style=\"behavior:x\">", "&lt;span style=\"behavior:x\"&gt;"},
        {"style -moz-binding", "<span style=\"-moz-binding:x\">",
         "&lt;span style=\"-moz-binding:x\"&gt;"},
        {"style comment", "<span style=\"a/*b*/\">", "&lt;span style=\"a/*b*/\"&gt;"},
        {"style backslash", "<span style=\"a\\62\">", "&lt;span style=\"a\\62\"&gt;"},
        {"style ampersand", "<span style=\"a&amp;b\">", "&lt;span style=\"a&amp;b\"&gt;"},
        {"style vbscript", "<span style=\"vbscript:x\">", "&lt;span style=\"vbscript:x\"&gt;"},
        {"span without >", "<span class=\"x", "&lt;span class=\"x"},
        {"span and a tab", "<span\tx>", "&lt;span\tx&gt;"},
    });
}

TEST_F(HtmlInlineTest, CommentsAndNowiki) {
    expect_paragraphs({
        {"comment", "a<!-- note -->b", "ab"},
        {"open comment drops the rest", "a<!-- open [[x]]", "a"},
        {"open comment closes emphasis", "''x<!-- open", "<i>x</i>"},
        {"empty comment", "a<!---->b", "ab"},
        {"comment does not close itself", "a<!-->b", "a"},
        {"three dashes still open", "a<!--->b", "a"},
        {"nowiki", "<nowiki>''x'' <b></nowiki>", "''x'' &lt;b&gt;"},
        {"nowiki escapes", "<nowiki>\"&[[A]]&amp;</nowiki>", "&quot;&amp;[[A]]&amp;amp;"},
        {"open nowiki", "<nowiki>x", "&lt;nowiki&gt;x"},
        {"nowiki is case-sensitive", "<NOWIKI>x</NOWIKI>", "&lt;NOWIKI&gt;x&lt;/NOWIKI&gt;"},
        {"reference must end in its slice", "[[A|&amp]];", "<a href=\"/wiki/A\">&amp;amp</a>;"},
    });
    EXPECT_EQ(html("a<!-- x\n-->b"), "<p>a\n--&gt;b</p>\n");
    EXPECT_EQ(html("<nowiki>a\nb</nowiki>"), "<p>&lt;nowiki&gt;a\nb&lt;/nowiki&gt;</p>\n");
}

TEST_F(HtmlInlineTest, InternalLinks) {
    expect_paragraphs({
        {"plain", "[[Main Page]]", "<a href=\"/wiki/Main_Page\">Main Page</a>"},
        {"trimmed", "[[ A | B ]]", "<a href=\"/wiki/A\">B</a>"},
        {"later bars", "[[A|B|C]]", "<a href=\"/wiki/A\">B|C</a>"},
        {"trail", "[[A]]s1", "<a href=\"/wiki/A\">As</a>1"},
        {"no trail after an apostrophe", "[[A]]'s", "<a href=\"/wiki/A\">A</a>'s"},
        {"no non-ASCII trail", "[[A]]\xc3\xa9", "<a href=\"/wiki/A\">A</a>\xc3\xa9"},
        {"fragment", "[[#Sec one|x]]", "<a href=\"#Sec_one\">x</a>"},
        {"bare hash", "[[#]]", "<a href=\"#\">#</a>"},
        {"empty", "[[]]", "<a href=\"/wiki/\"></a>"},
        {"empty label", "[[A|]]", "<a href=\"/wiki/A\"></a>"},
        {"label emphasis", "[[A|''b'']]", "<a href=\"/wiki/A\"><i>b</i></a>"},
        {"ampersand", "[[A&B]]", "<a href=\"/wiki/A&amp;B\">A&amp;B</a>"},
        {"url form escapes", "[[A\"<b>]]", "<a href=\"/wiki/A&quot;&lt;b&gt;\">A\"<b></b></a>"},
        {"double space", "[[a  b]]", "<a href=\"/wiki/a__b\">a  b</a>"},
        {"one closing bracket", "[[A]", "[[A]"},
        {"external inside a broken link", "[[http://x y]", std::string("[") + ext("http://x", "y")},
        {"first closer wins", "[[A|[[B]]]]", "<a href=\"/wiki/A\">[[B</a>]]"},
        {"third bracket", "[[[A]]]", "<a href=\"/wiki/[A\">[A</a>]"},
        {"external in a label", "[[A|[http://x y] z]]",
         std::string("<a href=\"/wiki/A\">") + ext("http://x", "y") + " z</a>"},
        {"emphasis does not cross the label", "''[[A|b'']]c''",
         "<i><a href=\"/wiki/A\">b<i></i>c</a></i>"},
    });
}

TEST_F(HtmlInlineTest, ExternalLinksAndBareUrls) {
    expect_paragraphs({
        {"labelled", "[http://x Example site]", ext("http://x", "Example site")},
        {"url escaped", "[http://x/?a=1&b=2 y]", ext("http://x/?a=1&amp;b=2", "y")},
        {"quote in url", "[http://x\"y z]", ext("http://x&quot;y", "z")},
        {"numbered", "[http://x] [http://x]",
         ext("http://x", "[1]") + " " + ext("http://x", "[2]")},
        {"label of spaces is numbered", "[http://x   ]", ext("http://x", "[1]")},
        {"labelled links take no number", "[http://x a] [http://y]",
         ext("http://x", "a") + " " + ext("http://y", "[1]")},
        {"comment label takes no number", "[http://x <!-- c -->] [http://y]",
         ext("http://x", "") + " " + ext("http://y", "[1]")},
        {"bar is part of the url", "[http://x|label]", ext("http://x|label", "[1]")},
        {"extra closing bracket", "[http://x]]", ext("http://x", "[1]") + "]"},
        {"no closing bracket", "[http://x y",
         std::string("[") + ext("http://x", "http://x") + " y"},
        {"space wins over tab", "[http://a\tb c]", ext("http://a\tb", "c")},
        {"tab separates without a space", "[http://a\tb]", ext("http://a", "b")},
        {"label renders inline", "[https://x ''a'' &copy;]",
         ext("https://x", "<i>a</i> &amp;copy;")},
        {"ftp", "[ftp://x y]", ext("ftp://x", "y")},
        {"mailto", "[mailto:x mail]", ext("mailto:x", "mail")},
        {"unknown scheme", "[news:x]", "[news:x]"},
        {"scheme is case-sensitive", "[HTTP://x]", "[HTTP://x]"},
        {"space before the scheme", "[ http://x]",
         std::string("[ ") + ext("http://x", "http://x") + "]"},
        {"bare url keeps its ampersand", "see http://x/a?b=1&c=2.",
         std::string("see ") + ext("http://x/a?b=1&c=2.", "http://x/a?b=1&c=2.")},
        {"glued to a word", "xhttp://y", std::string("x") + ext("http://y", "http://y")},
        {"bare ftp is text", "ftp://x", "ftp://x"},
        {"apostrophes continue a url", "http://x''y''", ext("http://x''y''", "http://x''y''")},
        {"quote ends a url", "http://x\"y", ext("http://x", "http://x") + "\"y"},
        {"angle bracket ends a url", "https://a<b", ext("https://a", "https://a") + "&lt;b"},
        {"non-ASCII continues a url", "http://a\xc3\xa9|b]",
         ext("http://a\xc3\xa9|b", "http://a\xc3\xa9|b") + "]"},
        {"scheme alone", "http://", ext("http://", "http://")},
    });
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
    std::string expected = "<p>" + ext("http://a", "[1]") + "</p>\n";
    expected += "<ul>\n<li>" + ext("http://b", "[2]") + "</li>\n</ul>\n";
    expected += "<h2 id=\"[http://c]\">" + ext("http://c", "[3]") + "</h2>\n";
    expected += "<dl>\n<dt>" + ext("http://d", "[4]") + "</dt>\n<dd>" + ext("http://e", "[5]") +
                "</dd>\n</dl>\n";
    expected += "<pre>[http://f]</pre>\n";
    expected += "<p>" + ext("http://g", "lab") + " " + ext("http://h", "[6]") + "</p>\n";
    expected += "<p><a href=\"/wiki/A\">" + ext("http://i", "[7]") + " z</a></p>\n";
    EXPECT_EQ(html(doc), expected);
    EXPECT_EQ(html(doc), expected) << "the second conversion did not start again at [1]";
    EXPECT_EQ(html("[http://x]\n\n[http://y]"), std::string("<p>") + ext("http://x", "[1]") +
                                                    "</p>\n<p>" + ext("http://y", "[2]") +
                                                    "</p>\n");
    // The JSON calls in between have no counter of their own to disturb.
    api().links_json("[http://z]");
    EXPECT_EQ(html("[http://x]"), std::string("<p>") + ext("http://x", "[1]") + "</p>\n");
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
    expected += ext("http://example.org", "site") + ", " + ext("http://example.org/x", "[1]") +
                " and " + ext("http://bare.example/a?b=1&c=2.", "http://bare.example/a?b=1&c=2.");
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
