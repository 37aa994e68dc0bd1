// References: markers and notes (named, reused, grouped, defined in a list, missing), where the
// lists stand, malformed input, citation templates, plain text, and the flag that drops them.
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "page_support.h"

namespace wt_page_test {
namespace {

using nlohmann::json;

// The marker of use `ref` ("1", "n_1-0") pointing at note `id` ("1", "n-1"), shown as `label`.
std::string marker(const std::string &ref, const std::string &id, const std::string &label) {
    // The ref and id go in unescaped, so a caller passes them as the page writes them: a quote in
    // a name is already an entity, a percent sign already encoded. The id must be the one item or
    // shared_item gives the note, or the link would point at nothing. For the first use of a note
    // named n with key 1, ref is n_1-0, id is n-1 and the label is 1.
    return "<sup id=\"cite_ref-" + ref + "\" class=\"reference\"><a href=\"#cite_note-" + id +
           "\">[" + label + "]</a></sup>";
}

// The newline after the span belongs to the expected text and stands before the closing li. Notes
// that show an error in place of a text have no such newline, so their cases write the li out by
// hand.
std::string reference_text(const std::string &content) {
    return "<span class=\"reference-text\">" + content + "</span>\n";
}

// Note `id` with its one marker `ref`.
std::string item(const std::string &id, const std::string &ref, const std::string &content) {
    // With a single use the arrow itself is the back link; from two uses on it is plain text
    // followed by numbered links, which shared_item builds. An unnamed note has its bare key as
    // both id and ref, for example 2 and 2. A named one has name-key as id and name_key-use as
    // ref, for example a-1 and a_1-0.
    return "<li id=\"cite_note-" + id + "\"><span class=\"mw-cite-backlink\"><a href=\"#cite_ref-" +
           ref + "\">\u2191</a></span> " + reference_text(content) + "</li>\n";
}

// Named note `name` (key `key`, number `number`) with `uses` markers.
std::string shared_item(const std::string &name, int key, int number, int uses,
                        const std::string &text) {
    // The key runs through the whole page and makes the ids unique, while the number is what the
    // reader sees and can start again for a group or after a list, so they are passed apart. The
    // name goes into both kinds of id unchanged, which suits just those names whose two forms
    // agree; t_ gives t_-4 for the note but t_4-0 for its marker.
    std::string id = name + "-" + std::to_string(key), links;
    // Uses count from zero. With key 1, number 1 and two uses the links are labelled 1.0 and 1.1
    // and point at name_1-0 and name_1-1. The use is not padded here, so the helper holds for up
    // to ten uses; BackLinksNumberEachUse writes out the longer form.
    for (int use = 0; use < uses; ++use)
        links += " <sup><a href=\"#cite_ref-" + name + "_" + std::to_string(key) + "-" +
                 std::to_string(use) + "\">" + std::to_string(number) + "." + std::to_string(use) +
                 "</a></sup>";
    // Unlike item, this does not wrap its text: the caller passes reference_text, or a span of its
    // own when an error has to stand inside the text.
    return "<li id=\"cite_note-" + id + "\"><span class=\"mw-cite-backlink\">\u2191" + links +
           "</span> " + text + "</li>\n";
}

// Each item brings its own newline, so none is added between them. This is the wrapper of a list
// of at most ten notes; ListWrapper checks the columns of a longer one and the list without a
// wrapper.
std::string list(const std::string &items) {
    return "<div class=\"mw-references-wrap\"><ol class=\"references\">\n" + items +
           "</ol></div>\n";
}

// The message is put in as markup, so code elements inside it stay elements and names in it must
// be escaped by the caller.
std::string error(const std::string &message) {
    return "<span class=\"error mw-ext-cite-error\" lang=\"en\" dir=\"ltr\">Cite error: " +
           message + "</span>";
}

// The tag names are written with entities because the page shows them as text. Both constants have
// to be defined above the case tables: the tables' initializers call helpers that read them, and
// objects at namespace scope in one source file are initialized from top to bottom.
const std::string k_ref = "<code>&lt;ref&gt;</code>";
// This is the opening form of the tag even in messages about a missing closing tag, so one
// constant serves those messages too.
const std::string k_references = "<code>&lt;references&gt;</code>";

// This error takes the place of the whole reference text in a note that was used but never given a
// text. The marker in the page stays an ordinary one, so the error is seen in the list alone.
std::string no_text(const std::string &name) {
    return error("Invalid " + k_ref + " tag; no text was provided for refs named <code>" + name +
                 "</code>");
}

// This error is added inside the reference text, after the first definition and a space, so the
// reader still gets the text that was kept. It appears once in a note: in the case with First,
// Second and First again, the third use repeats the kept text and adds nothing.
std::string defined_twice(const std::string &name) {
    return error("Invalid " + k_ref + " tag; name \"" + name +
                 "\" defined multiple times with different content");
}

// Every expectation is the whole body. In the case where groups number apart, G and D take keys 1
// and 2 but are labelled g 1 and 1, because each group counts for itself. The first list takes G,
// so H gets key 3 and the label g 1 again. D belongs to no list on the page and comes in the one
// added at the end, still under key 2.
const body_case k_notes[] = {
    // The wiki empties the line of a list with nothing to show; it does not drop it.
    {"an empty list ending the page leaves its line", "a\n\n<references />",
     "<p>a</p>\n<p><br /></p>\n"},
    {"numbered in page order, listed at the end", "a<ref>One</ref> b<ref>''Two''</ref>",
     "<p>a" + marker("1", "1", "1") + " b" + marker("2", "2", "2") + "</p>\n" +
         list(item("1", "1", "One") + item("2", "2", "<i>Two</i>"))},
    {"a named note reused, even before its text",
     "a<ref name=n/> b<ref name=\"n\">N</ref> c<ref>U</ref>",
     "<p>a" + marker("n_1-0", "n-1", "1") + " b" + marker("n_1-1", "n-1", "1") + " c" +
         marker("2", "2", "2") + "</p>\n" +
         list(shared_item("n", 1, 1, 2, reference_text("N")) + item("2", "2", "U"))},
    {"groups number apart; a list takes its group's notes and its numbers start again",
     "a<ref group=g>G</ref><ref>D</ref>\n<references group=\"g\"/>\nb<ref group='g'>H</ref>\n"
     "<references group=g />",
     "<p>a" + marker("1", "1", "g 1") + marker("2", "2", "1") + "</p>\n" +
         list(item("1", "1", "G")) + "<p>b" + marker("3", "3", "g 1") + "</p>\n" +
         list(item("3", "3", "H")) + list(item("2", "2", "D"))},
    {"a list takes the notes before it; later ones go to the next",
     "a<ref>A</ref>\n{{Reflist|30em}}\nb<ref>B</ref>\n{{einzelnachweise}}\nc",
     "<p>a" + marker("1", "1", "1") + "</p>\n" + list(item("1", "1", "A")) + "<p>b" +
         marker("2", "2", "1") + "</p>\n" + list(item("2", "2", "B")) + "<p>c</p>\n"},
    {"notes defined in the list or in its template",
     "x<ref name=a/>\n<references>\n<ref name=a>In the list</ref>\n</references>\n"
     "y<ref name=b/>\n{{reflist|refs=<ref name=b>In the template</ref>}}",
     "<p>x" + marker("a_1-0", "a-1", "1") + "</p>\n" + list(item("a-1", "a_1-0", "In the list")) +
         "<p>y" + marker("b_2-0", "b-2", "1") + "</p>\n" +
         list(item("b-2", "b_2-0", "In the template"))},
    {"a list with nothing to list leaves nothing", "{{Reflist}}\ntext\n<references/>",
     "<p>text</p>\n"},
    {"a name given different texts keeps the first and says so, on the page and in a list",
     "a<ref name=a>First</ref> b<ref name=a>Second</ref> c<ref name=a>First</ref> d<ref "
     "name=b/>\n<references>\n<ref name=b>One</ref>\n<ref name=b>Two</ref>\n</references>",
     "<p>a" + marker("a_1-0", "a-1", "1") + " b" + marker("a_1-1", "a-1", "1") + " c" +
         marker("a_1-2", "a-1", "1") + " d" + marker("b_2-0", "b-2", "2") + "</p>\n" +
         list(shared_item(
                  "a", 1, 1, 3,
                  "<span class=\"reference-text\">First " + defined_twice("a") + "</span>\n") +
              "<li id=\"cite_note-b-2\"><span class=\"mw-cite-backlink\"><a "
              "href=\"#cite_ref-b_2-0\">\u2191</a></span> <span class=\"reference-text\">One " +
              defined_twice("b") + "</span>\n</li>\n")},
    {"one name in two groups names two notes",
     "a<ref name=x>A</ref> b<ref group=g name=x>B</ref> c<ref name=x/>\n<references group=g/>",
     "<p>a" + marker("x_1-0", "x-1", "1") + " b" + marker("x_2-0", "x-2", "g 1") + " c" +
         marker("x_1-1", "x-1", "1") + "</p>\n" + list(item("x-2", "x_2-0", "B")) +
         list(shared_item("x", 1, 1, 2, reference_text("A")))},
    {"a blank text defines nothing, on the page or in a list",
     "<ref name=a> </ref> x<ref name=a>Real</ref> y<ref name=b/>\n<references>\n"
     "<ref name=b> </ref>\n<ref name=b>Listed</ref>\n</references>",
     "<p>" + marker("a_1-0", "a-1", "1") + " x" + marker("a_1-1", "a-1", "1") + " y" +
         marker("b_2-0", "b-2", "2") + "</p>\n" +
         list(shared_item("a", 1, 1, 2, reference_text("Real")) + item("b-2", "b_2-0", "Listed")) +
         "<p>" +
         error(k_ref + " tag with name \"b\" defined in " + k_references +
               " group \"\" has no content.") +
         "</p>\n"},
    {"a name never defined: the marker and an error in its note", "a<ref name=ghost/>",
     "<p>a" + marker("ghost_1-0", "ghost-1", "1") + "</p>\n" +
         list("<li id=\"cite_note-ghost-1\"><span class=\"mw-cite-backlink\"><a "
              "href=\"#cite_ref-ghost_1-0\">\u2191</a></span> " +
              no_text("ghost") + "</li>\n")},
    {"never closed: the tag goes, the page stays", "a<ref>open\n\nrest of the page",
     "<p>aopen</p>\n<p>rest of the page</p>\n"},
    {"nested: the inner tag goes, the first closing tag ends the note",
     "a<ref>outer <ref>inner</ref> tail</ref> end",
     "<p>a" + marker("1", "1", "1") + " tail end</p>\n" + list(item("1", "1", "outer inner"))},
    {"a note's text is the page's markup, its first line inline",
     "a<ref>* [[Link|l]] {{tmpl}}<!-- c --></ref>",
     "<p>a" + marker("1", "1", "1") + "</p>\n" +
         list(item("1", "1", "&#42; <a href=\"/wiki/Link\" title=\"Link\">l</a>"))},
    {"a list template opened inside a note and closed after it lists nothing there",
     "a<ref>x {{reflist</ref> b}} c",
     "<p>a" + marker("1", "1", "1") + " c</p>\n" + list(item("1", "1", "x"))},
    {"refs inside a removed template are not shown", "{{Infobox|x=1<ref>hidden</ref>}}text",
     "<p>text</p>\n"},
    {"refs in table cells", "{|\n| a<ref>In a cell</ref>\n|}",
     "<table>\n<tr>\n<td>a" + marker("1", "1", "1") + "\n</td></tr></table>\n" +
         list(item("1", "1", "In a cell"))},
    {"names and groups are escaped",
     "a<ref name='\"&<b' group=\"<i&\">x</ref><references group=\"<i&\"/>",
     "<p>a" + marker("&quot;&amp;&lt;b_1-0", "&quot;&amp;&lt;b-1", "&lt;i&amp; 1") + "</p>\n" +
         list(item("&quot;&amp;&lt;b-1", "&quot;&amp;&lt;b_1-0", "x"))},
    {"a name's whitespace and runs of '_' are one '_' in its ids; an escape is escaped",
     "a<ref name=\"x  y\">1</ref><ref name=\"p__q\">2</ref><ref name=\"z%41\">3</ref>"
     "<ref name=\"t_\">4</ref>",
     "<p>a" + marker("x_y_1-0", "x_y-1", "1") + marker("p_q_2-0", "p_q-2", "2") +
         marker("z%2541_3-0", "z%2541-3", "3") + marker("t_4-0", "t_-4", "4") + "</p>\n" +
         list(item("x_y-1", "x_y_1-0", "1") + item("p_q-2", "p_q_2-0", "2") +
              item("z%2541-3", "z%2541_3-0", "3") + item("t_-4", "t_4-0", "4"))},
    {"attribute names in any case, values trimmed, the last of a name given twice",
     "a<ref NAME = \" x \">1</ref><ref name=y name = 'x'/><ref Group=g>2</ref><references "
     "GROUP=\" g \"/>",
     "<p>a" + marker("x_1-0", "x-1", "1") + marker("x_1-1", "x-1", "1") + marker("2", "2", "g 1") +
         "</p>\n" + list(item("2", "2", "2")) +
         list(shared_item("x", 1, 1, 2, reference_text("1")))},
    {"a heading never takes a note's id, nor a marker's",
     "== cite_note-a-1 ==\nx<ref name=a>y</ref><ref name=a/>\n== cite_note-a-1 ==\n"
     "== cite_ref-a_1-1 ==\n== cite_note-2 ==",
     "<h2 id=\"cite_note-a-1_2\">cite_note-a-1</h2>\n<p>x" + marker("a_1-0", "a-1", "1") +
         marker("a_1-1", "a-1", "1") +
         "</p>\n<h2 id=\"cite_note-a-1_3\">cite_note-a-1</h2>\n<h2 "
         "id=\"cite_ref-a_1-1_2\">cite_ref-a_1-1</h2>\n"
         "<h2 id=\"cite_note-2\">cite_note-2</h2>\n" +
         list(shared_item("a", 1, 1, 2, reference_text("y")))},
    {"nor a span, however its id is written; the new id is unique among the headings too",
     "a<ref>y</ref> <span id=\"cite_note-1\">s</span> "
     "<span class=c ID='cite&#95;ref-1' title=t>t</span> <span id=cite_note-1>u</span>\n"
     "== cite_note-1_3 ==",
     "<p>a" + marker("1", "1", "1") +
         " <span id=\"cite_note-1_2\">s</span> <span class=\"c\" id=\"cite_ref-1_2\" "
         "title=\"t\">t</span> <span id=\"cite_note-1_3\">u</span></p>\n"
         "<h2 id=\"cite_note-1_3_2\">cite_note-1_3</h2>\n" +
         list(item("1", "1", "y"))},
    {"ids in the notes' form that no note holds stay as written",
     "== cite_note-1 ==\n<span id=\"cite_note-1\">s</span> <span id=\"cite_note-2\">t</span>"
     "<ref>n</ref>",
     "<h2 id=\"cite_note-1_2\">cite_note-1</h2>\n<p><span id=\"cite_note-1_3\">s</span> "
     "<span id=\"cite_note-2\">t</span>" +
         marker("1", "1", "1") + "</p>\n" + list(item("1", "1", "n"))},
    {"a marker in a link's text follows the link: links do not nest",
     "[[A|x<ref>[[B]]</ref>z]] [http://e.example e<ref>f</ref>] http://u.example/<ref>g</ref>",
     "<p><a href=\"/wiki/A\" title=\"A\">xz</a>" + marker("1", "1", "1") +
         " <a href=\"http://e.example\" class=\"external text\" rel=\"nofollow\">e</a>" +
         marker("2", "2", "2") +
         " <a href=\"http://u.example/\" class=\"external free\" "
         "rel=\"nofollow\">http://u.example/</a>" +
         marker("3", "3", "3") + "</p>\n" +
         list(item("1", "1", "<a href=\"/wiki/B\" title=\"B\">B</a>") + item("2", "2", "f") +
              item("3", "3", "g"))},
    {"so does one in a cell's link, and the markers of one link keep their order",
     "{|\n| [[A|x<ref>a</ref>y<ref>b</ref>]] z<ref>c</ref>\n|}",
     "<table>\n<tr>\n<td><a href=\"/wiki/A\" title=\"A\">xy</a>" + marker("1", "1", "1") +
         marker("2", "2", "2") + " z" + marker("3", "3", "3") + "\n</td></tr></table>\n" +
         list(item("1", "1", "a") + item("2", "2", "b") + item("3", "3", "c"))},
    {"a marker in a cell's bare URL keeps its note when later constructs follow",
     "{|\n| http://u.example/<ref>g</ref>\n|}\nafter<ref>h</ref>",
     "<table>\n<tr>\n<td><a href=\"http://u.example/\" class=\"external free\" "
     "rel=\"nofollow\">http://u.example/</a>" +
         marker("1", "1", "1") + "\n</td></tr></table>\n<p>after" + marker("2", "2", "2") +
         "</p>\n" + list(item("1", "1", "g") + item("2", "2", "h"))},
    {"a marker in preformatted text", " a<ref>n</ref> b\n c",
     "<pre>a" + marker("1", "1", "1") + " b\nc</pre>\n" + list(item("1", "1", "n"))},
};

// No options are passed, so these cases set no template lookup. List templates such as Reflist are
// recognized by name alone, and another template, like tmpl in a note's text, leaves nothing.
TEST(Notes, Bodies) { expect_bodies(k_notes); }

// Each use's back link is numbered note.use, the uses padded to the widest.
TEST(Notes, BackLinksNumberEachUse) {
    // Eleven uses are the fewest that need two digits, since they count from 0 to 10. The first
    // one defines the note and the ten after it are empty reuses, so all of them share key 1 and
    // number 1.
    std::string page = "<ref name=n>N</ref>", markers, links;
    // The page, its markers and the back links grow in the same pass, which keeps the expected
    // order of both the same as the order of the uses.
    for (int use = 0; use < 11; ++use) {
        // The id keeps the use unpadded; the zero goes into the visible label alone. Padding it
        // here as well would make the back links miss their markers.
        std::string ref = "n_1-" + std::to_string(use);
        if (use > 0) page += "<ref name=n/>";
        markers += marker(ref, "n-1", "1");
        // Use 3 is labelled 1.03 and use 10 is labelled 1.10, while their targets end in n_1-3 and
        // n_1-10.
        links += " <sup><a href=\"#cite_ref-" + ref + "\">1." + (use < 10 ? "0" : "") +
                 std::to_string(use) + "</a></sup>";
    }
    // The li is spelled out because shared_item would expect 1.0 where eleven uses give 1.00.
    EXPECT_EQ(html(page),
              "<p>" + markers + "</p>\n" +
                  list("<li id=\"cite_note-n-1\"><span class=\"mw-cite-backlink\">\u2191" + links +
                       "</span> " + reference_text("N") + "</li>\n"));
}

// Misused refs and lists show the wiki's errors: in the marker's place, after the list, in the
// note, or at the page's end.
const body_case k_errors[] = {
    {"no name and no content, or only blank content", "a<ref/> b<ref></ref> c<ref> </ref>",
     "<p>a" + error("The opening " + k_ref + " tag is malformed or has a bad name") + " b" +
         error("Invalid " + k_ref + " tag; refs with no name must have content") + " c" +
         error("Invalid " + k_ref + " tag; refs with no name must have content") + "</p>\n"},
    {"a name that is a number, or an attribute a ref does not take, numbers nothing",
     "a<ref name=12>x</ref> b<ref nam=y>x</ref> c<ref follow=f name=g>x</ref> d<ref>n</ref>",
     "<p>a" +
         error("Invalid " + k_ref +
               " tag; name cannot be a simple integer. Use a descriptive title") +
         " b" + error("Invalid " + k_ref + " tag; invalid names, e.g. too many") + " c" +
         error("Invalid " + k_ref + " tag; invalid names, e.g. too many") + " d" +
         marker("1", "1", "1") + "</p>\n" + list(item("1", "1", "n"))},
    {"a direction is ltr or rtl, in any case; the note's own definition sets it",
     "a<ref dir=up>x</ref> b<ref dir=RTL>r</ref> c<ref name=n dir=rtl/><ref name=n "
     "dir=ltr>l</ref>",
     "<p>a" +
         error("Invalid <code>dir=\"up\"</code>, must be <code>ltr</code> or <code>rtl</code>") +
         " b" + marker("1", "1", "1") + " c" + marker("n_2-0", "n-2", "2") +
         marker("n_2-1", "n-2", "2") + "</p>\n" +
         list("<li id=\"cite_note-1\" class=\"mw-cite-dir-rtl\"><span "
              "class=\"mw-cite-backlink\"><a href=\"#cite_ref-1\">\u2191</a></span> " +
              reference_text("r") + "</li>\n" +
              "<li id=\"cite_note-n-2\" class=\"mw-cite-dir-ltr\"><span "
              "class=\"mw-cite-backlink\">\u2191 <sup><a href=\"#cite_ref-n_2-0\">2.0</a></sup> "
              "<sup><a href=\"#cite_ref-n_2-1\">2.1</a></sup></span> " +
              reference_text("l") + "</li>\n")},
    {"definitions in a list: each misuse after the list, in order",
     "a<ref name=n/>\n<references>\n<ref>x</ref>\n<ref name=u>y</ref>\n<ref name=n group=g>z"
     "</ref>\n<ref name=n></ref>\n</references>",
     "<p>a" + marker("n_1-0", "n-1", "1") + "</p>\n" +
         list("<li id=\"cite_note-n-1\"><span class=\"mw-cite-backlink\"><a "
              "href=\"#cite_ref-n_1-0\">\u2191</a></span> " +
              no_text("n") + "</li>\n") +
         "<p>" + error(k_ref + " tag defined in " + k_references + " has no name attribute.") +
         "<br />\n" +
         error(k_ref + " tag with name \"u\" defined in " + k_references +
               " is not used in prior text.") +
         "<br />\n" +
         error(k_ref + " tag in " + k_references + " has conflicting group attribute \"g\".") +
         "<br />\n" +
         error(k_ref + " tag with name \"n\" defined in " + k_references +
               " group \"\" has no content.") +
         "</p>\n"},
    {"a list's group must have notes before it",
     "<references group=g>\n<ref name=a group=g>x</ref>\n</references>",
     "<p>" +
         error(k_ref + " tag with name \"a\" defined in " + k_references +
               " has group attribute \"g\" which does not appear in prior text.") +
         "</p>\n"},
    {"a list with an attribute it does not take lists nothing; the page's end does",
     "a<ref>x</ref>\n<references name=q/>",
     "<p>a" + marker("1", "1", "1") + "\n" +
         error("Invalid parameter in " + k_references + " tag") + "</p>\n" +
         list(item("1", "1", "x"))},
    {"a list inside a list's content takes the notes; the outer one is an error",
     "a<ref name=f/>\n<references>\n<ref name=f>bar</ref>\n<references/>\n</references>",
     "<p>a" + marker("f_1-0", "f-1", "1") + "\n" +
         error("Closing tag missing for " + k_references) + "</p>\n"},
    {"a group no list shows is an error at the page's end", "a<ref group=g>x</ref><ref>y</ref>",
     "<p>a" + marker("1", "1", "g 1") + marker("2", "2", "1") + "</p>\n" +
         list(item("2", "2", "y")) + "<p><br />" +
         error(k_ref + " tags exist for a group named \"g\", but no corresponding "
                       "<code>&lt;references group=\"g\"/&gt;</code> tag was found") +
         "</p>\n"},
};

// Two things to watch when adding a case: a rejected ref takes no key, so in the case with three
// refused refs the fourth one is still marker 1; and a refused list does not use up its notes, so
// the case with a name attribute on the list shows the error where the list stood and the note in
// the list at the page's end.
TEST(Notes, Errors) { expect_bodies(k_errors); }

// follow="name" continues a note without a marker of its own; before its note it is listed
// first, apart.
TEST(Notes, FollowUps) {
    // The follow-up's text joins the note after a space, giving P more. It takes neither a key nor
    // a number, so Q is key 2 with label 2 although it is the third ref on the page. The line the
    // follow-up stood on keeps its b.
    EXPECT_EQ(html("a<ref name=p>P</ref>\nb<ref follow=p>more</ref>\nc<ref>Q</ref>"),
              "<p>a" + marker("p_1-0", "p-1", "1") + "\nb\nc" + marker("2", "2", "2") + "</p>\n" +
                  list(item("p-1", "p_1-0", "P more") + item("2", "2", "Q")));
    // A follow-up that comes before its note does take a key but no number: P gets key 2 and still
    // shows label 1. The early text is a paragraph within the list, under the bare name p with no
    // key, and has no back link as no marker points at it.
    EXPECT_EQ(html("a<ref follow=p>early</ref>\nb<ref name=p>P</ref>"),
              "<p>a\nb" + marker("p_2-0", "p-2", "1") + "</p>\n" +
                  list("<p id=\"cite_note-p\">" + reference_text("early") + "</p>\n" +
                       item("p-2", "p_2-0", "P")));
    // Following a note that has no text yet gives it its text: a later definition is another.
    EXPECT_EQ(html("a<ref name=p/>\nb<ref follow=p>first</ref>\n<references>\n<ref "
                   "name=p>P</ref>\n</references>"),
              "<p>a" + marker("p_1-0", "p-1", "1") + "\nb</p>\n" +
                  list("<li id=\"cite_note-p-1\"><span class=\"mw-cite-backlink\"><a "
                       "href=\"#cite_ref-p_1-0\">\u2191</a></span> <span "
                       "class=\"reference-text\"> first " +
                       defined_twice("p") + "</span>\n</li>\n"));
}

// More than ten notes are shown in columns; responsive="0" drops the wrapper.
TEST(Notes, ListWrapper) {
    // Eleven is the smallest count that brings the columns class; with ten the plain wrapper would
    // be right and the search below would fail.
    std::string page, items;
    // The loop starts at 1 so that the counter is also the key, the label and the text of each
    // note.
    for (int i = 1; i <= 11; ++i) {
        page += "<ref>" + std::to_string(i) + "</ref>";
        // The three arguments are id, ref and content. They can be the same value because an
        // unnamed note uses its key for both ids and its text here is its own number.
        items += item(std::to_string(i), std::to_string(i), std::to_string(i));
    }
    // The list is searched for in the body, not compared with all of it, so this check is about
    // the wrapper and the items and leaves the markers' paragraph aside. The body is printed if
    // the search fails.
    std::string body = html(page);
    EXPECT_NE(body.find("<div class=\"mw-references-wrap mw-references-columns\"><ol "
                        "class=\"references\">\n" +
                        items + "</ol></div>\n"),
              std::string::npos)
        << body;
    // The list helper cannot be used here, as it would add the div that this attribute takes away.
    // The class on the ol and the items themselves stay the same.
    EXPECT_EQ(html("a<ref>x</ref>\n<references responsive=0/>"),
              "<p>a" + marker("1", "1", "1") + "</p>\n<ol class=\"references\">\n" +
                  item("1", "1", "x") + "</ol>\n");
}

// The expected texts are fragments, not bodies, because each runs in two surroundings. The date's
// place depends on the author: with one it follows in parentheses, as in A. Autor (2019), and
// without one it is a sentence of its own after the work, as in the case ending in 2001. A full
// stop is not doubled after CNN., but the title's stands inside the quotation marks, so another
// follows them.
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

// The same citation has to read the same in both places, so a change to the text a citation
// produces needs one edit in the table and not two.
TEST(Notes, Citations) {
    // The case with nothing usable matters in the first check: its ref has content as written, so
    // it gets a marker and a list item whose text is empty. It is not the error that a ref with
    // blank content shows.
    for (const body_case &c : k_citations) {
        SCOPED_TRACE(c.name);
        // In a note, and on the page itself (a bibliography's lines).
        EXPECT_EQ(html("<ref>" + c.input + "</ref>"),
                  "<p>" + marker("1", "1", "1") + "</p>\n" + list(item("1", "1", c.expected)));
        // The leading x keeps the citation inside a paragraph. When the citation gives nothing,
        // the paragraph is still there and keeps the space after the x.
        EXPECT_EQ(html("x " + c.input), "<p>x " + c.expected + "</p>\n");
    }
}

// The two renders differ only in the struct size given at initialization, so a difference in their
// bodies comes from whether the configured name was read.
TEST(Notes, ConfiguredListTemplate) {
    // The options refer to this array by pointer and count, so it has to stay alive until the last
    // render that uses it. The page writes the name with a small q, which shows that the case of
    // the first letter does not matter in the match.
    const char *names[] = {"Quellen"};
    wtpage_options options;
    // Initialization comes before the field is set, and the size passed tells the library how much
    // of the struct the caller knows.
    wtpage_options_init(&options, sizeof options);
    options.note_list_names = {names, 1};
    rendered r = render("a<ref>A</ref>\n{{quellen}}\nb", &options);
    ASSERT_TRUE(r.ok);
    // The list stands where the template was and splits the text around it, so b opens a paragraph
    // of its own after the list.
    EXPECT_EQ(r.body,
              "<p>a" + marker("1", "1", "1") + "</p>\n" + list(item("1", "1", "A")) + "<p>b</p>\n");
    // A host whose struct ends before the field passes that smaller size: the names it set past
    // it are not read.
    wtpage_options shorter;
    // The offset of the field is the size of all that lies before it, so the struct claims to end
    // just short of note_list_names.
    wtpage_options_init(&shorter, offsetof(wtpage_options, note_list_names));
    // The names are set all the same. If the library read past the stated size it would find a
    // valid name and put the list before b, and the comparison below would fail.
    shorter.note_list_names = {names, 1};
    rendered o = render("a<ref>A</ref>\n{{quellen}}\nb", &shorter);
    ASSERT_TRUE(o.ok) << o.error.message;
    // Here the template is one like any other and leaves nothing. The text stays one paragraph
    // with b on its second line, and the note is listed at the page's end.
    EXPECT_EQ(o.body, "<p>a" + marker("1", "1", "1") + "\nb</p>\n" + list(item("1", "1", "A")));
}

// A group's markers show the labels the site's message for the group lists (its page through
// the template lookup, split at white space), and the wiki's error as text once they run out; a
// message of "-" is switched off.
TEST(Notes, GroupLabelsFromTheSite) {
    // The first value has white space at its start, doubled in its middle and a newline at its
    // end. It still gives exactly two labels, a and b, so the third ref of that group has none
    // left.
    const template_map site = {{"MediaWiki:Cite link label group-lower alpha", " a  b\n"},
                               {"MediaWiki:Cite link label group-off", "-"},
                               // Not asked: the unnamed group keeps its numbers.
                               {"MediaWiki:Cite link label group-", "z"}};
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.template_lookup = lookup;
    // The map is const and the context field takes a pointer to non-const, hence the cast. The map
    // has to outlive the render call, since the context points at it.
    options.template_context = const_cast<template_map *>(&site);
    rendered r = render(
        "x<ref group='lower alpha'>1</ref><ref group='lower alpha'>2</ref><ref "
        "group='lower alpha'>3</ref><ref group=off>4</ref>\n<references "
        "group='lower alpha'/>\n<references group=off/>\ny<ref>5</ref>",
        &options);
    ASSERT_TRUE(r.ok) << r.error.message;
    // Unlike the errors made by the error helper, this one sits in the marker as escaped text: its
    // angle brackets and quotes are entities, and the double square brackets around the message's
    // name make no link.
    const std::string ran_out =
        "&lt;span class=&quot;error mw-ext-cite-error&quot; lang=&quot;en&quot; "
        "dir=&quot;ltr&quot;&gt;Cite error: Ran out of custom link labels for group &quot;lower "
        "alpha&quot;. Define more in the [[MediaWiki:cite_link_label_group-lower alpha]] "
        "message.&lt;/span&gt;";
    // The ref of the switched-off group falls back to the usual group name and number, off 1. Keys
    // run on across the groups, so it is note 4 although it is the first of its own. The paragraph
    // is searched for alone, since the lists are not what is tested.
    EXPECT_NE(r.body.find("<p>x" + marker("1", "1", "a") + marker("2", "2", "b") +
                          marker("3", "3", ran_out) + marker("4", "4", "off 1") + "</p>\n"),
              std::string::npos)
        << r.body;
    // The label is 1 and not z, although the map holds a message for the empty group name.
    EXPECT_NE(r.body.find("<p>y" + marker("5", "5", "1") + "</p>"), std::string::npos) << r.body;
}

// A label is the site's text, read as the page's: a NUL or DEL in it shows as U+FFFD.
TEST(Notes, GroupLabelsAreReadAsThePagesText) {
    // The length is given because the literal holds a NUL, at which a plain C string would end
    // after x. The five bytes are x, NUL, y, DEL and z; none is white space, so they make one
    // label.
    const template_map site = {
        {"MediaWiki:Cite link label group-odd", std::string("x\0y\x7Fz", 5)}};
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.template_lookup = lookup;
    options.template_context = const_cast<template_map *>(&site);
    rendered r = render("x<ref group=odd>1</ref>\n<references group=odd/>", &options);
    ASSERT_TRUE(r.ok) << r.error.message;
    EXPECT_EQ(r.body.find('\0'), std::string::npos);
    // The raw DEL would also be mistaken for a leftover placeholder, the byte that the check on
    // every document looks for in a body.
    EXPECT_EQ(r.body.find('\x7F'), std::string::npos);
    // Each replaced byte gives one U+FFFD, the UTF-8 bytes EF BF BD. The letters after the escapes
    // are not hex digits, so each escape ends where it should.
    EXPECT_NE(r.body.find(marker("1", "1", "x\xEF\xBF\xBDy\xEF\xBF\xBDz")), std::string::npos)
        << r.body;
}

// Refs the expansion puts inside refs and lists, as the wiki evaluates them: a ref or list #tag
// builds comes after the refs in its content (their markers part of its text; a list's give
// their keys up); a ref a template gives inside a written ref's content is read as its note is
// listed (an error there); a list #tag builds inside a written list is read with that list.
TEST(Notes, RefsTheExpansionNests) {
    // The template wraps its first argument in a ref, so that ref exists only once the template is
    // expanded, unlike one written directly in the page's text.
    const template_map templates = {{"Refinref", "<ref>{{{1}}}</ref>"}};
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.template_lookup = lookup;
    options.template_context = const_cast<template_map *>(&templates);
    // Two lists in one case below expect this same error, each after its own notes.
    const std::string no_name =
        error(k_ref + " tag defined in " + k_references + " has no name attribute.");
    // In the first case the inner ref takes key 1 and the outer one key 2, so the page shows
    // marker 2 and marker 1 stands inside note 2. In the case of keys used up, the ref in the
    // built list takes key 2 without leaving a marker, so c is named with key 3. Its label is
    // still 1, as its group is another one and has no note before it.
    const body_case cases[] = {
        {"a ref inside one #tag builds comes first", "{{#tag:ref|456<ref>123</ref>}}",
         "<p>" + marker("2", "2", "2") + "</p>\n" +
             list(item("1", "1", "123") + item("2", "2", "456" + marker("1", "1", "1")))},
        {"a ref giving its own note the text", "{{#tag:ref|<ref name=\"x\" />|name=x}}",
         "<p>" + marker("x_1-1", "x-1", "1") + "</p>\n" +
             list(shared_item("x", 1, 1, 2, reference_text(marker("x_1-0", "x-1", "1"))))},
        {"refs templates give in a note are errors after its list",
         "a<ref>hi {{Refinref|ho}}</ref><ref group=g>x {{Refinref|ho}} "
         "{{#tag:ref|y|name=n}}</ref>\n<references />\n<references group=g/>",
         "<p>a" + marker("1", "1", "1") + marker("2", "2", "g 1") + "</p>\n" +
             list(item("1", "1", "hi")) + "<p>" + no_name + "</p>\n" + list(item("2", "2", "x")) +
             "<p>" + no_name + "<br />\n" +
             error(k_ref + " tag with name \"n\" defined in " + k_references +
                   " has group attribute \"g\" which does not appear in prior text.") +
             "</p>\n"},
        {"at the page's end they are refs of the group started again",
         "a<ref>hi {{Refinref|ho}}</ref>",
         "<p>a" + marker("1", "1", "1") + "</p>\n" +
             list(item("1", "1", "hi " + marker("2", "2", "1")))},
        {"the refs of a list #tag builds use their keys up",
         "<ref name=\"a\" group=\"g\" />\n{{#tag:references|\n<ref "
         "name=\"a\">a</ref>\n|group=g}}\n<ref name=\"c\">c</ref>",
         "<p>" + marker("a_1-0", "a-1", "g 1") + "</p>\n" + list(item("a-1", "a_1-0", "a")) +
             "<p>" + marker("c_3-0", "c-3", "1") + "</p>\n" + list(item("c-3", "c_3-0", "c"))},
        {"a list #tag builds inside a written one defines its notes",
         "<ref name=\"foo\" />\n<references>\n{{#tag:references|\n<ref "
         "name=\"foo\">bar</ref>\n}}\n</references>",
         "<p>" + marker("foo_1-0", "foo-1", "1") + "</p>\n" +
             list(item("foo-1", "foo_1-0", "bar"))},
    };
    // The options must be passed here: without their lookup Refinref would have no text and its
    // refs would not exist.
    expect_bodies(cases, &options);
}

// Many of them: numbering each adds a note, which moves the notes' array while the ones listed
// at the end are read (the sanitizer build reads freed memory if a note is held across that).
TEST(Notes, ManyRefsStartedAgainAtThePagesEnd) {
    const template_map templates = {{"Refinref", "<ref>{{{1}}}</ref>"}};
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.template_lookup = lookup;
    options.template_context = const_cast<template_map *>(&templates);
    std::string page;
    // Every written ref holds one that the template gives, so the page starts with 40 notes and 40
    // more are added while the first are listed.
    for (int i = 0; i < 40; ++i) page += "a<ref>hi " + std::to_string(i) + " {{Refinref|ho}}</ref>";
    rendered r = render(page, &options);
    ASSERT_TRUE(r.ok) << r.error.message;
    // The written refs hold keys 1 to 40 and the nested ones get 41 to 80 in the order of the
    // list. The group's numbers start again for the nested ones, so the last has key 80 and label
    // 40. Finding it shows that the numbering went through to the end.
    EXPECT_NE(r.body.find(marker("80", "80", "40")), std::string::npos) << r.body;
}

TEST(Notes, PlainTextAndMetadata) {
    // In plain text both uses of x show the same number, and the list has numbers and texts but no
    // back links. A link in a note is reduced to its label.
    EXPECT_EQ(text("Claim.<ref>Source [[A|a]].</ref> More.<ref name=x>X</ref><ref name=x/>"),
              "Claim.[1] More.[2][2]\n\n1. Source a.\n2. X\n");
    // The list stands under its own heading between the two page links, so a note's link gathered
    // where its marker is, or at the page's end, could be told from one gathered where the list is
    // shown.
    rendered r = render("[[B]]<ref>[[A]]</ref>\n== Notes ==\n<references/>\n[[C]]");
    ASSERT_TRUE(r.ok);
    json links = json::parse(r.metadata)["links"];
    // In the order the body shows them: the note's link where its list stands.
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0]["target"], "B");
    // A comes between B and C because the note is written out at the references tag. Were notes
    // added after the page, it would be last.
    EXPECT_EQ(links[1]["target"], "A");
    EXPECT_EQ(links[2]["target"], "C");
    // A marker in a link's text is no part of the link's text.
    EXPECT_EQ(text("[[A|x<ref>y</ref>z]]"), "xz[1]\n\n1. y\n");
    rendered in_link = render("[[A|x<ref>y</ref>z]]");
    ASSERT_TRUE(in_link.ok);
    // The whole array is compared, so this also shows that the marker's own anchor is not counted
    // among the page's links.
    EXPECT_EQ(json::parse(in_link.metadata)["links"],
              json::parse(R"([{"target":"A","text":"xz"}])"));
}

TEST(Notes, DroppedOnRequest) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    // The flag stays set for both groups of cases below, which share this struct.
    options.flags = WTPAGE_DROP_REFERENCES;
    const body_case cases[] = {
        {"references removed", "a<ref name=x>b {{cite web|t}}</ref> c<ref name=x/>\n<references/>",
         "<p>a c</p>\n"},
        {"list templates and citations removed", "a{{cite web|title=T}}\n{{reflist}}",
         "<p>a</p>\n"},
    };
    // These cases run before a lookup is set. A dropped list on a line of its own leaves no empty
    // paragraph, and the space before c is the single one that was written after the ref.
    expect_bodies(cases, &options);
    // Those #tag builds go whole too, refs inside them and all.
    const template_map none;
    // The map is empty because the page below calls no template by name. It is declared in the
    // test's own scope, so it is still alive when the cases run.
    options.template_lookup = lookup;
    options.template_context = const_cast<template_map *>(&none);
    const body_case built[] = {
        {"built refs removed", "a{{#tag:ref|b<ref>c</ref>d}} e{{#tag:references|<ref>f</ref>}}",
         "<p>a e</p>\n"},
    };
    // Neither the outer content b and d nor the inner c and f may come through. Removing just the
    // inner refs would leave bd in the paragraph.
    expect_bodies(built, &options);
}

}  // namespace
}  // namespace wt_page_test
