// Tables: every cell form, the attributes kept, nesting, indentation, tables never closed, what the
// scan removed inside them, plain text, metadata, and the flag that drops them.
#include <string>

#include <nlohmann/json.hpp>

#include "page_support.h"

namespace wt_page_test {
namespace {

using nlohmann::json;

const body_case k_tables[] = {
    {"caption, rows, header and data cells, both separators",
     "{|\n|+ Cap\n|-\n! h1 !! h2 || h3\n|-\n| a || b\n| c\n|}",
     "<table>\n<caption>Cap\n</caption>\n<tr>\n<th>h1</th>\n<th>h2</th>\n<th>h3\n</th></tr>\n"
     "<tr>\n<td>a</td>\n<td>b\n</td>\n<td>c\n</td></tr></table>\n"},
    {"rows without |- and an empty row", "{|\n| a\n|-\n|-\n| b\n|}",
     "<table>\n<tr>\n<td>a\n</td></tr>\n<tr>\n<td>b\n</td></tr></table>\n"},
    {"a table without rows holds one empty cell; a |- line is a row", "{|\n|}\n\n{|\n|-\n|}",
     "<table>\n<tr><td></td></tr></table>\n<table>\n</table>\n"},
    {"a page that is only an unclosed \"{|\" shows nothing", "{||}", ""},
    {"after other text the same table holds one empty cell", "a\n\n{||}",
     "<p>a</p>\n<table>\n<tr><td></td></tr></table>\n"},
    {"attributes | content, and a bar inside a link is content",
     "{|\n| class=\"c\" | x [[A|y]]\n| [[A|a]] | b\n|  | empty attributes\n|}",
     "<table>\n<tr>\n<td class=\"c\">x <a href=\"/wiki/A\" title=\"A\">y</a>\n</td>\n"
     "<td><a href=\"/wiki/A\" title=\"A\">a</a> | b\n</td>\n<td>empty attributes\n</td></tr>"
     "</table>\n"},
    {"attributes as the wiki allows them per element, values escaped",
     "{| class=\"wikitable sortable\" style=\"color:red\" border=1 onclick=x\n"
     "|- class=\"odd\" valign=top colspan=2\n"
     "| colspan=\"2\" rowspan=3 title=t | a\n"
     "| style=\"background:url(javascript:x)\" class=a\"b | b\n"
     "|+ align=top summary=s | c\n|}",
     "<table class=\"wikitable sortable\" style=\"color:red\" border=\"1\">\n"
     "<tr class=\"odd\" valign=\"top\">\n<td colspan=\"2\" rowspan=\"3\" title=\"t\">a\n</td>\n"
     "<td style=\"/* insecure input */\" class=\"a&quot;b\">b\n</td>\n</tr>\n<caption "
     "align=\"top\">c\n</caption></table>\n"},
    {"bars inside nowiki and HTML tags split nothing",
     "{|\n| title=\"a<nowiki>|</nowiki>b\" | c || <span title=\"x||y\">d</span>\n"
     "! <span title=\"!!\">e</span> !! f\n|}",
     "<table>\n<tr>\n<td title=\"a|b\">c</td>\n<td><span title=\"x||y\">d</span>\n</td>\n"
     "<th><span title=\"!!\">e</span></th>\n<th>f\n</th></tr></table>\n"},
    {"a bar between tags still ends a cell's attributes", "{|\n! <b>x</b> a|b <i>c</i> !! d\n|}",
     "<table>\n<tr>\n<th>b <i>c</i></th>\n<th>d\n</th></tr></table>\n"},
    {"a cell's first line stays inline; its later lines are blocks",
     "{|\n| a '''b'''\n| c\n\nd\n* e\n|\nf\n|}",
     "<table>\n<tr>\n<td>a <b>b</b>\n</td>\n<td>c\n<p>d</p>\n<ul><li>e</li></ul>\n</td>\n"
     "<td>\n<p>f</p>\n</td></tr></table>\n"},
    {"a cell's first line starts no list, heading or rule",
     "{|\n| * a\n| # b\n| == c ==\n| ----\n|}",
     "<table>\n<tr>\n<td>* a\n</td>\n<td># b\n</td>\n<td>== c ==\n</td>\n<td>----\n</td></tr>"
     "</table>\n"},
    {"nested tables, in a cell of their own and after text",
     "{|\n|\n{| class=inner\n| x\n|}\n| y\n{|\n| z\n|}\n|}",
     "<table>\n<tr>\n<td>\n<table class=\"inner\">\n<tr>\n<td>x\n</td></tr></table>\n</td>\n"
     "<td>y\n<table>\n<tr>\n<td>z\n</td></tr></table>\n</td></tr></table>\n"},
    {"tables never closed end with the page, nested ones too", "x\n{|\n| a\n{|\n| b",
     "<p>x</p>\n<table>\n<tr>\n<td>a\n<table>\n<tr>\n<td>b\n</td></tr></table>\n</td></tr>"
     "</table>\n"},
    {"text before the first cell stays in the table, outside cells", "{|\nstray\n| a\n|}",
     "<table>\nstray\n<tr>\n<td>a\n</td></tr></table>\n"},
    // HTML moves a table's content outside its cells to stand before it: a block and what
    // stands outside cells with it go there, in their order; text alone stays (outside
    // paragraphs) for the browser to move.
    {"blocks outside any cell stand before the table, with the text around them",
     "x\n{|\nstray\n|-\n* a\n<div>\nb\n</div>\n| c\n|-\nd\n|}",
     "<p>x</p>\n<p>stray</p>\n<ul><li>a</li></ul>\n<div>\n<p>b</p>\n</div>\n<table>\n<tr>\n"
     "<td>c\n</td></tr>\nd\n</table>\n"},
    {"what the scan removes inside a table is gone, rows and all",
     "{|\n| a {{t|\n|- x}} <!-- |-\n| -->b\n|}\nafter",
     "<table>\n<tr>\n<td>a  b\n</td></tr></table>\n<p>after</p>\n"},
    {"indented by definition lists; text after \"|}\" stays in them, else is a paragraph",
     "before\n::{|\n| a\n|} tail\n\n{|\n|b\n|}<b>c</b>",
     "<p>before</p>\n<dl><dd><dl><dd><table>\n<tr>\n<td>a\n</td></tr></table>tail</dd></dl></dd>"
     "</dl>\n<table>\n<tr>\n<td>b\n</td></tr></table>\n<p><b>c</b></p>\n"},
    // As HTML reads it: the inner table's start ends the outer one, whose later cells are text.
    {"a table opened outside any cell ends the one it stands in",
     "{| class=a\n|-\n{| class=b\n| x\n|}\n| y\n|}\nafter",
     "<table class=\"a\">\n</table>\n<table class=\"b\">\n<tr>\n<td>x\n</td></tr></table>\n"
     "<p>y</p>\n<p>after</p>\n"},
    {"a table inside a template goes with it", "{{box|\n{|\n| a\n|}\n}}b", "<p>b</p>\n"},
    // Markup in a cell is the page's: a closing tag there closes what it names, a script is
    // text, a handler attribute goes and its tag stays.
    {"markup in cells is sanitised as in paragraphs",
     "{|\n| <script>x</script> || <b onclick=x>b</b> </td></tr></table>\n|}",
     "<table>\n<tr>\n<td>&lt;script&gt;x&lt;/script&gt;</td>\n<td><b>b</b> </td></tr></table>"
     "\n\n"},
};

TEST(Tables, Bodies) { expect_bodies(k_tables); }

TEST(Tables, DeepNestingIsCutNotRecursed) {
    // Far deeper than any page: the inner tables go, the outer ones and the page stay.
    std::string doc;
    for (int i = 0; i < 5000; ++i) doc += "{|\n| cell\n";
    doc += "\nafter";
    rendered r = render(doc);
    ASSERT_TRUE(r.ok) << r.error.message;
    size_t tables = 0;
    for (size_t at = r.body.find("<table>"); at != std::string::npos;
         at = r.body.find("<table>", at + 1))
        ++tables;
    EXPECT_EQ(tables, 16u);
    EXPECT_EQ(r.body.find("{|"), std::string::npos);
}

TEST(Tables, PlainTextRowsAndTabs) {
    EXPECT_EQ(text("Intro\n{|\n|+ Cap\n! h1 !! h2\n|-\n| a || || c\n|-\n| multi\n\nline\n| "
                   "{{x}}\n{|\n| in || ner\n|}\n|}\nafter"),
              "Intro\n\nCap\nh1\th2\na\t\tc\nmulti line\tin ner\n\nafter\n");
}

TEST(Tables, LinksAndHeadingsReachTheMetadata) {
    rendered r = render("== Top ==\n{|\n| [[A|a]] || \n== In a cell ==\n|}\n[[B]]");
    ASSERT_TRUE(r.ok);
    json m = json::parse(r.metadata);
    ASSERT_EQ(m["links"].size(), 2u);
    EXPECT_EQ(m["links"][0]["target"], "A");
    EXPECT_EQ(m["links"][1]["target"], "B");
    ASSERT_EQ(m["headings"].size(), 2u);
    EXPECT_EQ(m["headings"][1]["text"], "In a cell");
    EXPECT_NE(r.body.find("<h2 id=\"In_a_cell\">In a cell</h2>"), std::string::npos);
}

TEST(Tables, DroppedOnRequest) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.flags = WTPAGE_DROP_TABLES;
    const body_case cases[] = {
        {"nested tables removed", "{| class=x\n|a {{t}}\n{|\n|nested\n|}\n|}\nafter",
         "<p>after</p>\n"},
        {"table never closed ends with the page", "x\n{|\n|cell\nmore", "<p>x</p>\n"},
        {"links in a dropped table are not the page's", "{|\n| [[A]]\n|}\n[[B]]",
         "<p><a href=\"/wiki/B\" title=\"B\">B</a></p>\n"},
    };
    expect_bodies(cases, &options);
}

}  // namespace
}  // namespace wt_page_test
