// The metadata object, plain-text output, and properties every document keeps: valid JSON,
// links exactly those the body shows, unique heading ids, no placeholder left over.
#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "page_support.h"

namespace wt_page_test {
namespace {

using nlohmann::json;

TEST(Metadata, EveryField) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.title = "Some \"page\"";
    rendered r = render(
        "#REDIRECT [[target_page|there]]\n{{Infobox x|a={{flag|de}}}} {{infobox x}} "
        "{{Template:Flag}}\n"
        "{{#if:a|b}} {{DEFAULTSORT:x}} {{{p}}}\n== A & B ==\n[[#A & B|up]] <ref>{{cite "
        "web}}</ref>\n"
        "[[Category:One]] [[Category:one]] [[Category:Two|Sort key]] [[de:Eins]] [[FR:Un]] "
        "[[File:F.png|thumb|[[Cap]]]]\n"
        "{{nav|[[Category:In a template]]}}<!-- [[Commented]] --> [[Category: ]]",
        &options);
    ASSERT_TRUE(r.ok);
    json m = json::parse(r.metadata);
    EXPECT_EQ(m["title"], "Some \"page\"");
    EXPECT_EQ(m["redirect"], "Target page");
    EXPECT_EQ(m["categories"], json::parse(R"(["One","Two"])"));
    EXPECT_EQ(m["languages"],
              json::parse(R"([{"code":"de","title":"Eins"},{"code":"fr","title":"Un"}])"));
    // In the order the templates first open, inner ones after the one holding them.
    EXPECT_EQ(m["templates"], json::parse(R"([{"name":"Infobox x","count":2},{"name":"Flag",
        "count":2},{"name":"Cite web","count":1},{"name":"Nav","count":1}])"));
    EXPECT_EQ(m["links"], json::parse(R"([{"target":"target page","text":"there"},
        {"target":"#A & B","text":"up"},{"target":"Cap","text":"Cap"}])"));
    EXPECT_EQ(m["headings"], json::parse(R"([{"level":2,"text":"A & B","anchor":"A_&_B"}])"));
}

TEST(Metadata, NoMetadataFlagAndEmptyPage) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.flags = WTPAGE_NO_METADATA;
    rendered r = render("[[A]]", &options);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.metadata, "");
    EXPECT_EQ(r.body, "<p><a href=\"/wiki/A\" title=\"A\">A</a></p>\n");
    rendered empty = render("");
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.body, "");
    EXPECT_EQ(json::parse(empty.metadata)["redirect"], nullptr);
}

// Without the metadata the walk gathers no links or headings: the body, HTML or text, is the one
// a render with the metadata writes.
TEST(Metadata, BodyIsTheSameWithoutIt) {
    const char *inputs[] = {
        "== A &amp; B ==\n== A & B ==\n[[A &amp; B|x &lt; ''y'']] [[#A & B]] [[a_b c]]",
        "[[L|[http://e.org in] [[M]] <ref>n</ref> t]] <ref name=\"r\">m</ref>\n<references />",
        "<span id=\"cite_note-1\">s</span><ref>a</ref> <span title=\"x<ref>b</ref>y\">t</span>",
        " pre [[L]] <ref>in pre</ref>\n{|\n| [[Cell]] "
        "<ref>c</ref>\n|}\n[[File:F.png|thumb|[[Cap]]]]",
        "[[L|open <b>[[M|x]]</b>"};
    for (unsigned format : {WTPAGE_FORMAT_HTML, WTPAGE_FORMAT_TEXT}) {
        wtpage_options with, without;
        wtpage_options_init(&with, sizeof with);
        wtpage_options_init(&without, sizeof without);
        with.format = without.format = static_cast<int>(format);
        without.flags = WTPAGE_NO_METADATA;
        for (const char *input : inputs) {
            SCOPED_TRACE(input);
            rendered a = render(input, &with), b = render(input, &without);
            ASSERT_TRUE(a.ok && b.ok);
            EXPECT_EQ(b.body, a.body);
            EXPECT_NE(a.metadata, "");
        }
    }
}

struct text_case {
    const char *name;
    const char *input;
    const char *expected;
};

const text_case k_texts[] = {
    {"paragraphs and headings",
     "== Title ==\nFirst line\nsecond line.\n\nNext &amp; last&nbsp;one.",
     "Title\n\nFirst line second line.\n\nNext & last\xC2\xA0one.\n"},
    {"lists", "* a\n* b\n*# one\n*# two\n# first", "- a\n- b\n  1. one\n  2. two\n\n1. first\n"},
    {"definitions and markup", "; term : ''def'' [[L|label]] <b>x</b>", "term\n  def label x\n"},
    {"code, math and entities", "<math>a<b</math> &#x41;&#66;&lt;\n\n<pre>x\ny</pre>",
     "a<b AB<\n\nx\ny\n"},
    // The wiki escapes a reference to a control character: it shows as written.
    {"control characters by reference are not text", "a&#127;b&#1;c&#x9F;d",
     "a&#127;b&#1;c&#x9F;d\n"},
    {"templates leave nothing, a note its marker and its line",
     "{{a}}Text<ref>note</ref>.{{b}}\n{{c}}", "Text[1].\n\n1. note\n"},
};

TEST(PlainText, Structure) {
    for (const text_case &c : k_texts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(c.input), c.expected);
    }
}

// The values of `<prefix"...">` in a body, in order (the core writes its attributes quoted).
std::vector<std::string> attribute_values(const std::string &body, const std::string &prefix) {
    std::vector<std::string> out;
    for (size_t at = body.find(prefix); at != std::string::npos; at = body.find(prefix, at + 1)) {
        size_t start = at + prefix.size(), end = body.find('"', start);
        if (end == std::string::npos) break;
        out.push_back(body.substr(start, end - start));
    }
    return out;
}

// Internal anchors' hrefs: the base's and the page's own fragments (notes' markers and back
// links, "#cite_...", are not links to pages, nor are images' links to their files' pages).
std::vector<std::string> internal_hrefs(const std::string &body) {
    std::vector<std::string> out;
    const std::string file_page = "\" class=\"mw-file-description\"";
    for (const std::string &href : attribute_values(body, "<a href=\""))
        if ((href.rfind("/wiki/", 0) == 0 ||
             (href.rfind("#", 0) == 0 && href.rfind("#cite_", 0) != 0)) &&
            body.find("<a href=\"" + href + file_page) == std::string::npos)
            out.push_back(href);
    return out;
}

TEST(EveryDocument, KeepsThePromises) {
    for (const document &doc : documents()) {
        SCOPED_TRACE(doc.name);
        rendered r = render(doc.text);
        ASSERT_TRUE(r.ok) << r.error.message;
        EXPECT_EQ(r.body.find('\x7F'), std::string::npos) << "a placeholder was left over";
        json m = json::parse(r.metadata, nullptr, false);
        ASSERT_FALSE(m.is_discarded()) << "metadata is not JSON";
        // The body's internal links are the metadata's first links (those of captions not
        // shown, removed files' or images' titles, come after the body's).
        wtpage_options dropped;
        wtpage_options_init(&dropped, sizeof dropped);
        dropped.flags = WTPAGE_DROP_FILES;
        rendered d = render(doc.text, &dropped);
        ASSERT_TRUE(d.ok);
        ASSERT_GE(json::parse(d.metadata)["links"].size(), internal_hrefs(d.body).size());
        json links = m["links"];
        std::vector<std::string> shown = internal_hrefs(r.body);
        ASSERT_GE(links.size(), shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            // The href's page part is the target in its URL form, its first letter upper-cased.
            std::string target = links[i]["target"];
            if (target.empty() || target[0] == '#' || target[0] == ':') continue;
            char first = target[0];
            bool plain = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
            if (plain) {
                char upper = first >= 'a' ? static_cast<char>(first - 'a' + 'A') : first;
                EXPECT_EQ(shown[i].substr(0, 7), std::string("/wiki/") + upper) << target;
            }
        }
        std::set<std::string> ids;
        for (int level = 1; level <= 6; ++level)
            for (const std::string &id :
                 attribute_values(r.body, "<h" + std::to_string(level) + " id=\""))
                EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << id;
        EXPECT_EQ(ids.size(), m["headings"].size());
        EXPECT_EQ(text(doc.text).find('\x7F'), std::string::npos);
    }
}

}  // namespace
}  // namespace wt_page_test
