// Tables: every cell form, the attributes kept, nesting, tables never closed, what the scan removed
// inside them, plain text, metadata, and the flag that drops them.
#include <string>

#include <nlohmann/json.hpp>

#include "page_support.h"

namespace wt_page_test {
namespace {

using nlohmann::json;

const body_case k_tables[] = {
    {"caption, rows, header and data cells, both separators",
     "{|\n|+ Cap\n|-\n! h1 !! h2 || h3\n|-\n| a || b\n| c\n|}",
     "<table>\n<caption>Cap</caption><tr><th>h1</th><th>h2</th><th>h3</th></tr>\n"
     "<tr><td>a</td><td>b</td><td>c</td></tr>\n</table>\n"},
    {"rows without |- and an empty row", "{|\n| a\n|-\n|-\n| b\n|}",
     "<table>\n<tr><td>a</td></tr>\n<tr><td>b</td></tr>\n</table>\n"},
    {"attributes | content, and a bar inside a link is content",
     "{|\n| class=\"c\" | x [[A|y]]\n| [[A|a]] | b\n|  | empty attributes\n|}",
     "<table>\n<tr><td class=\"c\">x <a href=\"/wiki/A\" title=\"A\">y</a></td>"
     "<td><a href=\"/wiki/A\" title=\"A\">a</a> | b</td><td>empty "
     "attributes</td></tr>\n</table>\n"},
    {"only colspan, rowspan (digits, capped) and class (plain words) are kept",
     "{| class=\"wikitable sortable\" style=\"color:red\" onclick=x\n"
     "|- class=\"odd\" style=x\n"
     "| colspan=\"2\" rowspan=99999999 title=t | a\n"
     "| colspan=2x class=\"a\\\"b\" | b\n"
     "| colspan=0 rowspan='3' class='ok-1 ok_2' | c\n|}",
     "<table class=\"wikitable sortable\">\n<tr class=\"odd\"><td colspan=\"2\" "
     "rowspan=\"65534\">a</td><td>b</td><td rowspan=\"3\" class=\"ok-1 ok_2\">c</td></tr>\n"
     "</table>\n"},
    {"a class whose value holds a quote is dropped", "{| class=a\"b\n|c\n|}",
     "<table>\n<tr><td>c</td></tr>\n</table>\n"},
    {"colspan is capped where browsers cap it", "{|\n| colspan=5000 | a\n|}",
     "<table>\n<tr><td colspan=\"1000\">a</td></tr>\n</table>\n"},
    {"one line stays inline; more lines are blocks", "{|\n| a '''b'''\n| c\n\nd\n* e\n|}",
     "<table>\n<tr><td>a <b>b</b></td><td><p>c</p>\n<p>d</p>\n<ul><li>e</li></ul></td></tr>\n"
     "</table>\n"},
    {"a cell's first line starts no list, heading or rule",
     "{|\n| * a\n| # b\n| == c ==\n| ----\n|}",
     "<table>\n<tr><td>&#42; a</td><td>&#35; b</td><td>&#61;= c ==</td><td>&#45;---</td></tr>\n"
     "</table>\n"},
    {"nested tables, in a cell of their own and after text",
     "{|\n|\n{| class=inner\n| x\n|}\n| y\n{|\n| z\n|}\n|}",
     "<table>\n<tr><td><table class=\"inner\">\n<tr><td>x</td></tr>\n</table></td>"
     "<td><p>y</p>\n<table>\n<tr><td>z</td></tr>\n</table></td></tr>\n</table>\n"},
    {"tables never closed end with the page, nested ones too", "x\n{|\n| a\n{|\n| b",
     "<p>x</p>\n<table>\n<tr><td><p>a</p>\n<table>\n<tr><td>b</td></tr>\n</table></td></tr>\n"
     "</table>\n"},
    {"text before the first cell is kept", "{|\nstray\n| a\n|}",
     "<table>\n<tr><td>stray</td><td>a</td></tr>\n</table>\n"},
    {"what the scan removes inside a table is gone, rows and all",
     "{|\n| a {{t|\n|- x}} <!-- |-\n| -->b\n|}\nafter",
     "<table>\n<tr><td>a  b</td></tr>\n</table>\n<p>after</p>\n"},
    {"indented, between paragraphs, trailing text on the last line dropped",
     "before\n:{|\n| a\n|} tail\nafter",
     "<p>before</p>\n<table>\n<tr><td>a</td></tr>\n</table>\n<p>after</p>\n"},
    {"a table inside a template goes with it", "{{box|\n{|\n| a\n|}\n}}b", "<p>b</p>\n"},
    // Closing tags with nothing open in the cell are dropped; a handler attribute goes, its tag
    // stays.
    {"markup in cells is sanitised as in paragraphs",
     "{|\n| </td></tr></table><script>x</script> || <b onclick=x>b</b>\n|}",
     "<table>\n<tr><td>&lt;script&gt;x&lt;/script&gt;</td>"
     "<td><b>b</b></td></tr>\n</table>\n"},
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
