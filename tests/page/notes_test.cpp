// References: markers and notes (named, reused, grouped, defined in a list, missing), where the
// lists stand, malformed input, citation templates, plain text, and the flag that drops them.
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "page_support.h"

namespace wt_page_test {
namespace {

using nlohmann::json;

// The marker of note `id` ("1", "g1-2") shown as `label`, for the use `ref` ("1", "1-2").
std::string marker(const std::string &id, const std::string &ref, const std::string &label) {
    return "<sup class=\"reference\"><a href=\"#cite-note-" + id + "\" id=\"cite-ref-" + ref +
           "\">[" + label + "]</a></sup>";
}

std::string item(const std::string &id, const std::string &content) {
    return "<li id=\"cite-note-" + id + "\"><a href=\"#cite-ref-" + id + "\">^</a>" +
           (content.empty() ? "" : " " + content) + "</li>\n";
}

std::string list(const std::string &items) {
    return "<ol class=\"references\">\n" + items + "</ol>\n";
}

const body_case k_notes[] = {
    {"numbered in page order, listed at the end", "a<ref>One</ref> b<ref>''Two''</ref>",
     "<p>a" + marker("1", "1", "1") + " b" + marker("2", "2", "2") + "</p>\n" +
         list(item("1", "One") + item("2", "<i>Two</i>"))},
    {"a named note reused, even before its text",
     "a<ref name=n/> b<ref name=\"n\">N</ref> c<ref>U</ref>",
     "<p>a" + marker("1", "1", "1") + " b" + marker("1", "1-2", "1") + " c" +
         marker("2", "2", "2") + "</p>\n" +
         list("<li id=\"cite-note-1\">^ <a href=\"#cite-ref-1\">a</a> <a "
              "href=\"#cite-ref-1-2\">b</a> N</li>\n" +
              item("2", "U"))},
    {"groups number apart and list where their list stands",
     "a<ref group=g>G</ref><ref>D</ref>\n<references group=\"g\"/>\nb<ref group='g'>H</ref>",
     "<p>a" + marker("g1-1", "g1-1", "g 1") + marker("1", "1", "1") + "</p>\n" +
         list(item("g1-1", "G")) + "<p>b" + marker("g1-2", "g1-2", "g 2") + "</p>\n" +
         list(item("1", "D")) + "<ol class=\"references\" start=\"2\">\n" + item("g1-2", "H") +
         "</ol>\n"},
    {"a list takes the notes before it; later ones go to the next",
     "a<ref>A</ref>\n{{Reflist|30em}}\nb<ref>B</ref>\n{{einzelnachweise}}\nc",
     "<p>a" + marker("1", "1", "1") + "</p>\n" + list(item("1", "A")) + "<p>b" +
         marker("2", "2", "2") + "</p>\n" + "<ol class=\"references\" start=\"2\">\n" +
         item("2", "B") + "</ol>\n<p>c</p>\n"},
    {"notes defined in the list or its template; a list takes every note before it",
     "x<ref name=a/><ref name=b/>\n<references>\n<ref name=a>In the list</ref>\n</references>\n"
     "{{reflist|refs=<ref name=b>In the template</ref>}}",
     "<p>x" + marker("1", "1", "1") + marker("2", "2", "2") + "</p>\n" +
         list(item("1", "In the list") + item("2", "In the template"))},
    {"a list with nothing to list leaves nothing", "{{Reflist}}\ntext\n<references/>",
     "<p>text</p>\n"},
    {"a name defined twice keeps its first text, on the page and in a list",
     "a<ref name=a>First</ref> b<ref name=a>Second</ref> c<ref name=b/>\n<references>\n"
     "<ref name=b>One</ref>\n<ref name=b>Two</ref>\n</references>",
     "<p>a" + marker("1", "1", "1") + " b" + marker("1", "1-2", "1") + " c" +
         marker("2", "2", "2") + "</p>\n" +
         list("<li id=\"cite-note-1\">^ <a href=\"#cite-ref-1\">a</a> <a "
              "href=\"#cite-ref-1-2\">b</a> First</li>\n" +
              item("2", "One"))},
    {"one name in two groups names two notes",
     "a<ref name=x>A</ref> b<ref group=g name=x>B</ref> c<ref name=x/>",
     "<p>a" + marker("1", "1", "1") + " b" + marker("g1-1", "g1-1", "g 1") + " c" +
         marker("1", "1-2", "1") + "</p>\n" +
         list("<li id=\"cite-note-1\">^ <a href=\"#cite-ref-1\">a</a> <a "
              "href=\"#cite-ref-1-2\">b</a> A</li>\n") +
         list(item("g1-1", "B"))},
    {"a blank text defines nothing, on the page or in a list",
     "<ref name=a> </ref> x<ref name=a>Real</ref> y<ref name=b/>\n<references>\n"
     "<ref name=b> </ref>\n<ref name=b>Listed</ref>\n</references>",
     "<p>" + marker("1", "1", "1") + " x" + marker("1", "1-2", "1") + " y" + marker("2", "2", "2") +
         "</p>\n" +
         list("<li id=\"cite-note-1\">^ <a href=\"#cite-ref-1\">a</a> <a "
              "href=\"#cite-ref-1-2\">b</a> Real</li>\n" +
              item("2", "Listed"))},
    {"a name never defined: the marker and an empty note", "a<ref name=ghost/>",
     "<p>a" + marker("1", "1", "1") + "</p>\n" + list(item("1", ""))},
    {"never closed: the tag goes, the page stays", "a<ref>open\n\nrest of the page",
     "<p>aopen</p>\n<p>rest of the page</p>\n"},
    {"nested: the inner tag goes, the first closing tag ends the note",
     "a<ref>outer <ref>inner</ref> tail</ref> end",
     "<p>a" + marker("1", "1", "1") + " tail end</p>\n" + list(item("1", "outer inner"))},
    {"a note's text is the page's markup, its first line inline",
     "a<ref>* [[Link|l]] {{tmpl}}<!-- c --></ref>",
     "<p>a" + marker("1", "1", "1") + "</p>\n" +
         list(item("1", "&#42; <a href=\"/wiki/Link\" title=\"Link\">l</a>"))},
    {"a list template opened inside a note and closed after it lists nothing there",
     "a<ref>x {{reflist</ref> b}} c",
     "<p>a" + marker("1", "1", "1") + " c</p>\n" + list(item("1", "x"))},
    {"refs inside a removed template are not shown", "{{Infobox|x=1<ref>hidden</ref>}}text",
     "<p>text</p>\n"},
    {"refs in table cells", "{|\n| a<ref>In a cell</ref>\n|}",
     "<table>\n<tr><td>a" + marker("1", "1", "1") + "</td></tr>\n</table>\n" +
         list(item("1", "In a cell"))},
    {"names and groups are escaped, ids are numbers",
     "a<ref name='\"&<b' group=\"<i&\">x</ref><references group=\"<i&\"/>",
     "<p>a" + marker("g1-1", "g1-1", "&lt;i&amp; 1") + "</p>\n" + list(item("g1-1", "x"))},
    {"a heading never takes a note's id, nor a marker's",
     "== cite-note-1 ==\nx<ref name=a>y</ref><ref name=a/>\n== cite-note-1 ==\n== cite-ref-1-2 ==\n"
     "== cite-note-2 ==",
     "<h2 id=\"cite-note-1_2\">cite-note-1</h2>\n<p>x" + marker("1", "1", "1") +
         marker("1", "1-2", "1") +
         "</p>\n<h2 id=\"cite-note-1_3\">cite-note-1</h2>\n<h2 "
         "id=\"cite-ref-1-2_2\">cite-ref-1-2</h2>\n"
         "<h2 id=\"cite-note-2\">cite-note-2</h2>\n" +
         list("<li id=\"cite-note-1\">^ <a href=\"#cite-ref-1\">a</a> <a "
              "href=\"#cite-ref-1-2\">b</a> y</li>\n")},
    {"nor a span, however its id is written; the new id is unique among the headings too",
     "a<ref group=g>y</ref> <span id=\"cite-note-g1-1\">s</span> "
     "<span class=c ID='cite&#45;ref-g1-1' title=t>t</span> <span id=cite-note-g1-1>u</span>\n"
     "== cite-note-g1-1_3 ==",
     "<p>a" + marker("g1-1", "g1-1", "g 1") +
         " <span id=\"cite-note-g1-1_2\">s</span> <span class=\"c\" id=\"cite-ref-g1-1_2\" "
         "title=\"t\">t</span> <span id=\"cite-note-g1-1_3\">u</span></p>\n"
         "<h2 id=\"cite-note-g1-1_3_2\">cite-note-g1-1_3</h2>\n" +
         list(item("g1-1", "y"))},
    {"ids in the notes' form that no note holds stay as written",
     "== cite-note-1 ==\n<span id=\"cite-note-1\">s</span> <span id=\"cite-note-2\">t</span>"
     "<ref>n</ref>",
     "<h2 id=\"cite-note-1_2\">cite-note-1</h2>\n<p><span id=\"cite-note-1_3\">s</span> "
     "<span id=\"cite-note-2\">t</span>" +
         marker("1", "1", "1") + "</p>\n" + list(item("1", "n"))},
    {"a marker in a link's text follows the link: links do not nest",
     "[[A|x<ref>[[B]]</ref>z]] [http://e.example e<ref>f</ref>] http://u.example/<ref>g</ref>",
     "<p><a href=\"/wiki/A\" title=\"A\">xz</a>" + marker("1", "1", "1") +
         " <a href=\"http://e.example\" class=\"external text\" rel=\"nofollow\">e</a>" +
         marker("2", "2", "2") +
         " <a href=\"http://u.example/\" class=\"external free\" "
         "rel=\"nofollow\">http://u.example/</a>" +
         marker("3", "3", "3") + "</p>\n" +
         list(item("1", "<a href=\"/wiki/B\" title=\"B\">B</a>") + item("2", "f") +
              item("3", "g"))},
    {"so does one in a cell's link, and the markers of one link keep their order",
     "{|\n| [[A|x<ref>a</ref>y<ref>b</ref>]] z<ref>c</ref>\n|}",
     "<table>\n<tr><td><a href=\"/wiki/A\" title=\"A\">xy</a>" + marker("1", "1", "1") +
         marker("2", "2", "2") + " z" + marker("3", "3", "3") + "</td></tr>\n</table>\n" +
         list(item("1", "a") + item("2", "b") + item("3", "c"))},
    {"a marker in a cell's bare URL keeps its note when later constructs follow",
     "{|\n| http://u.example/<ref>g</ref>\n|}\nafter<ref>h</ref>",
     "<table>\n<tr><td><a href=\"http://u.example/\" class=\"external free\" "
     "rel=\"nofollow\">http://u.example/</a>" +
         marker("1", "1", "1") + "</td></tr>\n</table>\n<p>after" + marker("2", "2", "2") +
         "</p>\n" + list(item("1", "g") + item("2", "h"))},
    {"a marker in preformatted text", " a<ref>n</ref> b\n c",
     "<pre>a" + marker("1", "1", "1") + " b\nc</pre>\n" + list(item("1", "n"))},
};

TEST(Notes, Bodies) { expect_bodies(k_notes); }

TEST(Notes, BackLinksPastTheAlphabet) {
    std::string page = "<ref name=n>N</ref>", markers, links = "^";
    for (int use = 1; use <= 27; ++use) {
        std::string ref = use == 1 ? "1" : "1-" + std::to_string(use);
        if (use > 1) page += "<ref name=n/>";
        markers += marker("1", ref, "1");
        links +=
            " <a href=\"#cite-ref-" + ref + "\">" +
            (use <= 26 ? std::string(1, static_cast<char>('a' + use - 1)) : std::to_string(use)) +
            "</a>";
    }
    EXPECT_EQ(html(page),
              "<p>" + markers + "</p>\n" + list("<li id=\"cite-note-1\">" + links + " N</li>\n"));
}

const body_case k_citations[] = {
    {"authors, linked title, work, date, access date",
     "{{cite web |last=Smith |first=Ann |last2=Jones |first2=Bo |title=The [[A|Title]] "
     "|url=https://example.org/a?b=1&c=2 |work=The Paper |date=1 May 2020 "
     "|access-date=2 June 2021}}",
     "Smith, Ann; Jones, Bo (1 May 2020). \"<a href=\"https://example.org/a?b=1&amp;c=2\" "
     "class=\"external text\" rel=\"nofollow\">The Title</a>\". <i>The Paper</i>. Retrieved 2 June "
     "2021."},
    {"any case, '_' for a space, author and publisher; a URL that is not http stays unlinked",
     "{{Cite_News|author=Reuters|title=T|url=ftp://x.example/|publisher=P}}", "Reuters. \"T\". P."},
    {"the German templates",
     "{{Internetquelle |autor=A. Autor |url=http://x.de |titel=Titel "
     "|werk=Werk |datum=2019 |abruf=2020-01-01}} {{Literatur |Autor=B |Titel=Buch |Verlag=V "
     "|Jahr=1999}}",
     "A. Autor (2019). \"<a href=\"http://x.de\" class=\"external text\" "
     "rel=\"nofollow\">Titel</a>\". "
     "<i>Werk</i>. Abgerufen am 2020-01-01. B (1999). \"Buch\". V."},
    {"a value's own full stop ends its sentence", "{{cite news|title=T.|work=CNN.|date=2001.}}",
     "\"T.\". <i>CNN.</i> 2001."},
    {"{{citation}} too", "{{Citation|title=T|date=2001}}", "\"T\". 2001."},
    {"nothing usable leaves nothing", "{{cite book|ignored=1|2}}{{citation}}", ""},
    {"values hold no markup of their own",
     "{{cite journal|title=<script>x</script>|url=javascript:alert(1)|journal={{nested}}J"
     "<!-- c -->|date=2001}}",
     "\"&lt;script&gt;x&lt;/script&gt;\". <i>J</i>. 2001."},
};

TEST(Notes, Citations) {
    for (const body_case &c : k_citations) {
        SCOPED_TRACE(c.name);
        // In a note, and on the page itself (a bibliography's lines).
        std::string expected_note = c.expected.empty() ? "" : " " + c.expected;
        EXPECT_EQ(html("<ref>" + c.input + "</ref>"),
                  "<p>" + marker("1", "1", "1") + "</p>\n" +
                      list("<li id=\"cite-note-1\"><a href=\"#cite-ref-1\">^</a>" + expected_note +
                           "</li>\n"));
        EXPECT_EQ(html("x " + c.input), "<p>x " + c.expected + "</p>\n");
    }
}

TEST(Notes, ConfiguredListTemplate) {
    const char *names[] = {"Quellen"};
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.note_list_names = {names, 1};
    rendered r = render("a<ref>A</ref>\n{{quellen}}\nb", &options);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.body,
              "<p>a" + marker("1", "1", "1") + "</p>\n" + list(item("1", "A")) + "<p>b</p>\n");
    // A host whose struct ends before the field passes that smaller size: the names it set past
    // it are not read.
    wtpage_options shorter;
    wtpage_options_init(&shorter, offsetof(wtpage_options, note_list_names));
    shorter.note_list_names = {names, 1};
    rendered o = render("a<ref>A</ref>\n{{quellen}}\nb", &shorter);
    ASSERT_TRUE(o.ok) << o.error.message;
    EXPECT_EQ(o.body, "<p>a" + marker("1", "1", "1") + "\nb</p>\n" + list(item("1", "A")));
}

TEST(Notes, PlainTextAndMetadata) {
    EXPECT_EQ(text("Claim.<ref>Source [[A|a]].</ref> More.<ref name=x>X</ref><ref name=x/>"),
              "Claim.[1] More.[2][2]\n\n1. Source a.\n2. X\n");
    rendered r = render("[[B]]<ref>[[A]]</ref>\n== Notes ==\n<references/>\n[[C]]");
    ASSERT_TRUE(r.ok);
    json links = json::parse(r.metadata)["links"];
    // In the order the body shows them: the note's link where its list stands.
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0]["target"], "B");
    EXPECT_EQ(links[1]["target"], "A");
    EXPECT_EQ(links[2]["target"], "C");
    // A marker in a link's text is no part of the link's text.
    EXPECT_EQ(text("[[A|x<ref>y</ref>z]]"), "xz[1]\n\n1. y\n");
    rendered in_link = render("[[A|x<ref>y</ref>z]]");
    ASSERT_TRUE(in_link.ok);
    EXPECT_EQ(json::parse(in_link.metadata)["links"],
              json::parse(R"([{"target":"A","text":"xz"}])"));
}

TEST(Notes, DroppedOnRequest) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.flags = WTPAGE_DROP_REFERENCES;
    const body_case cases[] = {
        {"references removed", "a<ref name=x>b {{cite web|t}}</ref> c<ref name=x/>\n<references/>",
         "<p>a c</p>\n"},
        {"list templates and citations removed", "a{{cite web|title=T}}\n{{reflist}}",
         "<p>a</p>\n"},
    };
    expect_bodies(cases, &options);
}

}  // namespace
}  // namespace wt_page_test
