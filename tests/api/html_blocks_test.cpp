// wtcore_to_html, block level: which line class closes or continues what, rules, headings,
// preformatted text, line ends and lists.
#include <string>
#include <vector>

#include "wt_api_fixture.h"

namespace wt_test {
namespace {

class HtmlBlocksTest : public WtApiTest {};

std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Every line class after every open state. The document is the state's opening lines, one line
// of the class, then a paragraph line «z» that shows what the class left open. The output is what
// the state wrote, what the line writes ahead of itself (the table under test), the line's own
// output, then what «z» writes.
TEST_F(HtmlBlocksTest, EveryLineClassAfterEveryOpenState) {
    struct State {
        const char *name;
        std::string doc;    // lines that leave the state open, each ending in a line feed
        std::string open;   // what they have written so far
        std::string close;  // what closes the state
    };
    const State states[] = {
        {"nothing", "", "", ""},
        {"paragraph", "p\n", "<p>p", "</p>\n"},
        {"preformatted", " q\n", "<pre>q", "</pre>\n"},
        {"lists", "*l\n**m\n", "<ul>\n<li>l\n<ul>\n<li>m", "</li>\n</ul>\n</li>\n</ul>\n"},
    };
    const std::string &close_p = states[1].close;
    const std::string &close_pre = states[2].close;
    const std::string &close_lists = states[3].close;

    struct LineClass {
        const char *name;
        std::string line;
        std::string ahead[4];  // by state, in the order above
        std::string own;       // the line's output
        std::string then;      // what the paragraph line after it writes
    };
    const std::string z = "<p>z</p>\n";
    const LineClass classes[] = {
        {"blank", "", {"", close_p, close_pre, close_lists}, "", z},
        {"control bytes only", " \f\t", {"", close_p, close_pre, close_lists}, "", z},
        {"rule", "----", {"", close_p, close_pre, close_lists}, "<hr />\n", z},
        {"rule after a space", " -----  ", {"", close_p, close_pre, close_lists}, "<hr />\n", z},
        {"heading", "== H ==", {"", close_p, close_pre, close_lists}, "<h2 id=\"H\">H</h2>\n", z},
        {"list line",
         "*x",
         {"<ul>\n", close_p + "<ul>\n", close_pre + "<ul>\n", "</li>\n</ul>\n</li>\n"},
         "<li>x",
         "</li>\n</ul>\n" + z},
        {"preformatted line",
         " y",
         {"<pre>", close_p + "<pre>", "\n", close_lists + "<pre>"},
         "y",
         "</pre>\n" + z},
        {"paragraph line",
         "t",
         {"<p>", "\n", close_pre + "<p>", close_lists + "<p>"},
         "t",
         "\nz</p>\n"},
    };
    for (const auto &c : classes) {
        for (size_t s = 0; s < 4; ++s) {
            EXPECT_EQ(html(states[s].doc + c.line + "\nz"),
                      states[s].open + c.ahead[s] + c.own + c.then)
                << c.name << " after " << states[s].name;
        }
    }
    for (const auto &st : states) {
        EXPECT_EQ(html(st.doc), st.open + st.close) << "end of document after " << st.name;
    }
}

TEST_F(HtmlBlocksTest, Blocks) {
    const std::vector<text_case> cases = {
        {"one paragraph", "Hello", "<p>Hello</p>\n"},
        {"paragraphs", "a\nb\n\nc", "<p>a\nb</p>\n<p>c</p>\n"},
        {"paragraph keeps leading tab and trailing spaces", "\tx  ", "<p>\tx  </p>\n"},
        {"only blank lines", "\n\n  \n\t\n", ""},
        {"DEL is not blank", "\x7f", "<p>\x7f</p>\n"},
        {"form feed line ends a paragraph", "a\n\f\nb", "<p>a</p>\n<p>b</p>\n"},
        {"preformatted escapes", " x<y\n  z", "<pre>x&lt;y\n z</pre>\n"},
        {"preformatted has no markup", " ''a'' [[b]] &amp; \"q\"  ",
         "<pre>''a'' [[b]] &amp;amp; &quot;q&quot;  </pre>\n"},
        {"text then code", "text\n code", "<p>text</p>\n<pre>code</pre>\n"},
        {"code then text", " code\ntext", "<pre>code</pre>\n<p>text</p>\n"},
        {"space-only line ends preformatted", " a\n \n b", "<pre>a</pre>\n<pre>b</pre>\n"},
        {"rule", "----", "<hr />\n"},
        {"long rule with trailing spaces", "-----   ", "<hr />\n"},
        {"rule after a space", " ----", "<hr />\n"},
        {"three dashes are text", "---", "<p>---</p>\n"},
        {"dashes then text", "----x", "<p>----x</p>\n"},
        {"rules in a row", "----\n----", "<hr />\n<hr />\n"},
        {"heading", "==A B==", "<h2 id=\"A_B\">A B</h2>\n"},
        {"heading renders inline", "=== ''x'' ===", "<h3 id=\"x\"><i>x</i></h3>\n"},
        {"heading between paragraphs", "a\n==B==\nc", "<p>a</p>\n<h2 id=\"B\">B</h2>\n<p>c</p>\n"},
        {"not a heading", "==A==b", "<p>==A==b</p>\n"},
        {"indented heading is preformatted", " ==A==", "<pre>==A==</pre>\n"},
        {"every level",
         "=1=\n==2==\n===3===\n====4====\n=====5=====\n======6======\n=======7=======",
         "<h1 id=\"1\">1</h1>\n<h2 id=\"2\">2</h2>\n<h3 id=\"3\">3</h3>\n<h4 id=\"4\">4</h4>\n"
         "<h5 id=\"5\">5</h5>\n<h6 id=\"6\">6</h6>\n<h6 id=\"=7=\">=7=</h6>\n"},
        {"surplus signs", "===A==\n==A===", "<h2 id=\"=A\">=A</h2>\n<h2 id=\"A=\">A=</h2>\n"},
        {"empty heading", "= =", "<h1 id=\"\"></h1>\n"},
        {"anchor drops quotes and markup",
         "==say \"hi\" & <b>x</b>==", "<h2 id=\"say_hi_bx/b\">say \"hi\" &amp; <b>x</b></h2>\n"},
        {"anchor keeps a link as written", "== [[Main Page|home]] ==",
         "<h2 id=\"[[Main_Page|home]]\"><a href=\"/wiki/Main_Page\">home</a></h2>\n"},
        {"carriage return inside a heading", "==a\rb==", "<h2 id=\"a\rb\">a\rb</h2>\n"},
        {"one sign", "=", "<p>=</p>\n"},
        {"one sign and a space", "= ", "<p>= </p>\n"},
        {"two signs", "==", "<h1 id=\"\"></h1>\n"},
        {"three signs", "===", "<h1 id=\"=\">=</h1>\n"},
        {"four signs", "====", "<h2 id=\"\"></h2>\n"},
        {"five signs and whitespace", "===== \t", "<h2 id=\"=\">=</h2>\n"},
        {"twelve signs", std::string(12, '='), "<h6 id=\"\"></h6>\n"},
        {"thirteen signs", std::string(13, '='), "<h6 id=\"=\">=</h6>\n"},
        {"sign lines close a paragraph", "a\n==\nb", "<p>a</p>\n<h1 id=\"\"></h1>\n<p>b</p>\n"},
        {"lines are classified alone", "<!--\n==A==\n-->",
         "<p></p>\n<h2 id=\"A\">A</h2>\n<p>--&gt;</p>\n"},
        {"document without a final line feed", "a\n b\n*c\n==d==\ne",
         "<p>a</p>\n<pre>b</pre>\n<ul>\n<li>c</li>\n</ul>\n<h2 id=\"d\">d</h2>\n<p>e</p>\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(html(c.input), c.expected) << c.name;
}

// Only the one carriage return before each line feed goes; the rest is text.
TEST_F(HtmlBlocksTest, CarriageReturnLineFeed) {
    const std::string lf =
        "== Title ==\nfirst\nsecond\n\n pre 1\n pre 2\n----\n*a\n**b\n;t:d\n:e\nlast\n";
    std::string crlf;
    for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const std::string expected =
        "<h2 id=\"Title\">Title</h2>\n<p>first\nsecond</p>\n<pre>pre 1\npre 2</pre>\n<hr />\n"
        "<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul>\n</li>\n</ul>\n"
        "<dl>\n<dt>t</dt>\n<dd>d</dd>\n</dl>\n<dl>\n<dd>e</dd>\n</dl>\n<p>last</p>\n";
    EXPECT_EQ(html(lf), expected);
    EXPECT_EQ(html(crlf), expected);
    EXPECT_EQ(html("a\r\nb\r\n\r\nc"), "<p>a\nb</p>\n<p>c</p>\n");
    EXPECT_EQ(html("a\r\r\nb"), "<p>a\r\nb</p>\n");
    EXPECT_EQ(html(" x\r\r\n"), "<pre>x\r</pre>\n");
    EXPECT_EQ(html("a\rb"), "<p>a\rb</p>\n");
    EXPECT_EQ(html("\r\n\r\n"), "");
    EXPECT_EQ(html("==A==\r"), "<h2 id=\"A\">A</h2>\n");
}

TEST_F(HtmlBlocksTest, Lists) {
    const std::vector<text_case> cases = {
        {"siblings", "*a\n*b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
        {"nested", "*a\n**b\n*c",
         "<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul>\n</li>\n<li>c</li>\n</ul>\n"},
        {"numbered", "#a\n#b", "<ol>\n<li>a</li>\n<li>b</li>\n</ol>\n"},
        {"kind switch", "*a\n#b", "<ul>\n<li>a</li>\n</ul>\n<ol>\n<li>b</li>\n</ol>\n"},
        {"two levels at once", "**a", "<ul>\n<ul>\n<li>a</li>\n</ul>\n</ul>\n"},
        {"deep to shallow", "*a\n***b\n*c",
         "<ul>\n<li>a\n<ul>\n<ul>\n<li>b</li>\n</ul>\n</ul>\n</li>\n<li>c</li>\n</ul>\n"},
        {"mixed path", "#a\n#*b\n#*c\n#d",
         "<ol>\n<li>a\n<ul>\n<li>b</li>\n<li>c</li>\n</ul>\n</li>\n<li>d</li>\n</ol>\n"},
        {"term then description: two lists", ";t\n:d",
         "<dl>\n<dt>t</dt>\n</dl>\n<dl>\n<dd>d</dd>\n</dl>\n"},
        {"split colon", ";t:d", "<dl>\n<dt>t</dt>\n<dd>d</dd>\n</dl>\n"},
        {"split colon trimmed", "; t : d", "<dl>\n<dt>t</dt>\n<dd>d</dd>\n</dl>\n"},
        {"nested description shares the list", ":a\n::b",
         "<dl>\n<dd>a\n<dd>b</dd>\n</dd>\n</dl>\n"},
        {"description under a term shares the list", ";a\n;:b",
         "<dl>\n<dt>a\n<dd>b</dd>\n</dt>\n</dl>\n"},
        {"marker switch at one level", "*:a\n*;b",
         "<ul>\n<dl>\n<dd>a</dd>\n</dl>\n<dl>\n<dt>b</dt>\n</dl>\n</ul>\n"},
        {"colon inside an internal link", ";[[a:b]]:c",
         "<dl>\n<dt><a href=\"/wiki/a:b\">a:b</a>:c</dt>\n</dl>\n"},
        {"colon after an external link", ";[http://x y]: c",
         "<dl>\n<dt><a href=\"http://x\" class=\"external\" "
         "rel=\"nofollow\">y</a></dt>\n<dd>c</dd>\n</dl>\n"},
        {"lone bracket clears the flag", ";[[a]]]:b",
         "<dl>\n<dt><a href=\"/wiki/a\">a</a>]</dt>\n<dd>b</dd>\n</dl>\n"},
        {"first colon splits", ";a:b:c", "<dl>\n<dt>a</dt>\n<dd>b:c</dd>\n</dl>\n"},
        {"colon in the path", ";:x", "<dl>\n<dd>x</dd>\n</dl>\n"},
        {"empty term", "; :x", "<dl>\n<dt></dt>\n<dd>x</dd>\n</dl>\n"},
        {"split lines share one list", ";t:d\n;u:e",
         "<dl>\n<dt>t</dt>\n<dd>d</dd>\n<dt>u</dt>\n<dd>e</dd>\n</dl>\n"},
        {"split leaves the item closed", ";t:d\n;:e",
         "<dl>\n<dt>t</dt>\n<dd>d</dd>\n<dd>e</dd>\n</dl>\n"},
        {"no split outside terms", ":a:b\n*c:d",
         "<dl>\n<dd>a:b</dd>\n</dl>\n<ul>\n<li>c:d</li>\n</ul>\n"},
        {"description list inside an item", "*a\n*:b",
         "<ul>\n<li>a\n<dl>\n<dd>b</dd>\n</dl>\n</li>\n</ul>\n"},
        {"all four markers", "*#;:x", "<ul>\n<ol>\n<dl>\n<dd>x</dd>\n</dl>\n</ol>\n</ul>\n"},
        {"text ends lists", "*a\ntext", "<ul>\n<li>a</li>\n</ul>\n<p>text</p>\n"},
        {"blank line ends lists", "*a\n\n*b", "<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>\n"},
        {"preformatted ends lists", "*a\n b", "<ul>\n<li>a</li>\n</ul>\n<pre>b</pre>\n"},
        {"preformatted then list", " a\n*b", "<pre>a</pre>\n<ul>\n<li>b</li>\n</ul>\n"},
        {"empty item", "*", "<ul>\n<li></li>\n</ul>\n"},
        {"item content trimmed and rendered", "*   ''x'' [[y]]  ",
         "<ul>\n<li><i>x</i> <a href=\"/wiki/y\">y</a></li>\n</ul>\n"},
        {"indented marker is preformatted", " *a", "<pre>*a</pre>\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(html(c.input), c.expected) << c.name;
}

// The stack holds 64 levels; markers past the 64th are item text.
TEST_F(HtmlBlocksTest, ListDepthIsCappedAtSixtyFour) {
    EXPECT_EQ(html(std::string(70, '*') + "x"),
              repeat("<ul>\n", 64) + "<li>******x</li>\n" + repeat("</ul>\n", 64));
    EXPECT_EQ(html(std::string(64, '*') + "x\n" + std::string(65, '*') + "y"),
              repeat("<ul>\n", 64) + "<li>x</li>\n<li>*y</li>\n" + repeat("</ul>\n", 64));
    EXPECT_EQ(html(std::string(65, '#') + "x"),
              repeat("<ol>\n", 64) + "<li>#x</li>\n" + repeat("</ol>\n", 64));
    EXPECT_EQ(
        html(std::string(64, '*') + "x\n*z"),
        repeat("<ul>\n", 64) + "<li>x</li>\n" + repeat("</ul>\n", 63) + "<li>z</li>\n</ul>\n");
    // Nested definition levels share the bottom level's list.
    EXPECT_EQ(html(std::string(70, ':') + "x"), "<dl>\n<dd>::::::x</dd>\n</dl>\n");
    // Growing one level at a time nests every list inside an open item.
    std::string doc;
    std::string expected;
    for (int i = 1; i <= 66; ++i) {
        doc += std::string(static_cast<size_t>(i), '*') + std::to_string(i) + "\n";
        if (i > 64) continue;
        if (i > 1) expected += '\n';
        expected += "<ul>\n<li>" + std::to_string(i);
    }
    expected += "</li>\n<li>*65</li>\n<li>**66</li>\n</ul>\n" + repeat("</li>\n</ul>\n", 63);
    EXPECT_EQ(html(doc), expected);
}

}  // namespace
}  // namespace wt_test
