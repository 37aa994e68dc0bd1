// Markup cut off by the end of a line or of the document. Each line is rendered on its own, so a
// marker completed on the next line must not be seen as complete, and nothing may be read past
// the document's NUL (the sanitizer build catches that: documents here sit in exact-size blocks).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "wt_api_fixture.h"

namespace wt_test {
namespace {

class BoundariesTest : public WtApiTest {
  protected:
    // The document in a heap block of exactly its size, so one byte too far is out of bounds.
    static std::string html_exact(const std::string &doc) {
        std::unique_ptr<char[]> block(new char[doc.size() + 1]);
        std::memcpy(block.get(), doc.c_str(), doc.size() + 1);
        const char *out = api().to_html(block.get(), nullptr);
        return out ? std::string(out) : std::string("<null>");
    }
    static std::string links_exact(const std::string &doc) {
        std::unique_ptr<char[]> block(new char[doc.size() + 1]);
        std::memcpy(block.get(), doc.c_str(), doc.size() + 1);
        const char *out = api().links_json(block.get());
        return out ? std::string(out) : std::string("<null>");
    }
    static std::string headings_exact(const std::string &doc) {
        std::unique_ptr<char[]> block(new char[doc.size() + 1]);
        std::memcpy(block.get(), doc.c_str(), doc.size() + 1);
        const char *out = api().headings_json(block.get());
        return out ? std::string(out) : std::string("<null>");
    }
};

struct Split {
    const char *first;   // a line ending in an unfinished marker
    const char *second;  // the next line, which would finish it
};

// Pairs of paragraph lines: the second completes a marker the first leaves open.
const Split k_splits[] = {
    {"a<!--", "-->b"},
    {"a<!-", "->b"},
    {"a<!--x--", ">b"},
    {"<nowiki>a", "</nowiki>"},
    {"<nowiki", ">x</nowiki>"},
    {"[[a", "]]"},
    {"[[a]", "]"},
    {"[[A]]", "s"},
    {"[http://x", "]"},
    {"[http://x y", "]"},
    {"[mail", "to:x]"},
    {"[htt", "p://x]"},
    {"htt", "p://x"},
    {"http:/", "/x"},
    {"&#12", "3;"},
    {"&am", "p;"},
    {"&", "amp;"},
    {"&#x", "1;"},
    {"<span", ">"},
    {"<span ", ">"},
    {"<span class=\"a\"", ">"},
    {"<br /", ">"},
    {"<", "b>"},
    {"''", "'x'''"},
    {"[[a|[http://x", "]]]"},
    {"[[a|b", "]]"},
    {"x[", "http://y]"},
};

std::string inline_of(const std::string &paragraph_html) {
    // "<p>" + inline + "</p>\n"
    if (paragraph_html.size() < 8 || paragraph_html.compare(0, 3, "<p>") != 0)
        return "<not a paragraph: " + paragraph_html + ">";
    return paragraph_html.substr(3, paragraph_html.size() - 8);
}

TEST_F(BoundariesTest, ParagraphLinesAreRenderedAlone) {
    for (const auto &s : k_splits) {
        const std::string first = inline_of(html(s.first));
        const std::string second = inline_of(html(s.second));
        EXPECT_EQ(html(std::string(s.first) + "\n" + s.second),
                  "<p>" + first + "\n" + second + "</p>\n")
            << "lines «" << s.first << "» and «" << s.second << "»";
    }
}

TEST_F(BoundariesTest, ListItemsAreRenderedAlone) {
    for (const auto &s : k_splits) {
        const std::string first = html(std::string("*") + s.first);
        const std::string second = html(std::string("*") + s.second);
        // "<ul>\n<li>" + item + "</li>\n</ul>\n"
        ASSERT_GE(first.size(), 21u);
        ASSERT_GE(second.size(), 21u);
        const std::string item1 = first.substr(9, first.size() - 21);
        const std::string item2 = second.substr(9, second.size() - 21);
        EXPECT_EQ(html(std::string("*") + s.first + "\n*" + s.second),
                  "<ul>\n<li>" + item1 + "</li>\n<li>" + item2 + "</li>\n</ul>\n")
            << "items «" << s.first << "» and «" << s.second << "»";
    }
}

// A few of the cut-off markers spelled out, so the rule above is not only self-consistent.
TEST_F(BoundariesTest, CutOffMarkersAreText) {
    const std::vector<text_case> cases = {
        {"comment opening", "a<!-", "<p>a&lt;!-</p>\n"},
        {"nowiki opening", "<nowiki", "<p>&lt;nowiki</p>\n"},
        {"link opening", "a[[", "<p>a[[</p>\n"},
        {"bracket", "x[", "<p>x[</p>\n"},
        {"scheme cut", "[mail", "<p>[mail</p>\n"},
        {"bare scheme cut", "http:/", "<p>http:/</p>\n"},
        {"reference cut", "&#12", "<p>&amp;#12</p>\n"},
        {"named reference cut", "&amp", "<p>&amp;amp</p>\n"},
        {"span cut", "<span ", "<p>&lt;span </p>\n"},
        {"tag cut", "<br /", "<p>&lt;br /</p>\n"},
        {"apostrophes at the end", "x'''''", "<p>x<b><i></i></b></p>\n"},
        {"ampersand at the end", "x&", "<p>x&amp;</p>\n"},
        {"open comment in a heading", "==a<!--b==", "<h2 id=\"a!--b\">a</h2>\n"},
        {"link trail stops at the line end", "[[A]]\ns", "<p><a href=\"/wiki/A\">A</a>\ns</p>\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(html_exact(c.input), c.expected) << c.name;
}

// An array of objects, each with exactly these members in this order.
testing::AssertionResult is_index(const std::string &json, const std::vector<std::string> &keys) {
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(json, nullptr, false);
    if (!parsed.is_array()) return testing::AssertionFailure() << "not a JSON array: " << json;
    for (const auto &entry : parsed) {
        std::vector<std::string> got;
        if (entry.is_object())
            for (auto it = entry.begin(); it != entry.end(); ++it) got.push_back(it.key());
        if (got != keys) return testing::AssertionFailure() << "entry " << entry.dump();
    }
    return testing::AssertionSuccess();
}

// Every prefix of a document dense with markup, each in an exact-size block: whatever the cut,
// all three calls answer, and HTML output ends with a line feed when it is not empty.
TEST_F(BoundariesTest, EveryPrefixOfAMarkupDocument) {
    const std::string doc =
        "== H ''x'' ==\n;t:[[a|b]]\n*#: [http://x y] http://z &amp; &#x1F; <span "
        "class=\"c\">s</span>\n"
        " pre <b>\n<!-- c --><nowiki>n</nowiki>'''''b''''' [[A]]s\n----\n=====\r\n";
    for (size_t n = 0; n <= doc.size(); ++n) {
        const std::string prefix = doc.substr(0, n);
        const std::string out = html_exact(prefix);
        EXPECT_TRUE(out.empty() || out.back() == '\n') << "prefix of " << n << " bytes";
        EXPECT_TRUE(is_index(links_exact(prefix), {"target", "text"})) << "prefix of " << n;
        EXPECT_TRUE(is_index(headings_exact(prefix), {"level", "text", "anchor"}))
            << "prefix of " << n;
    }
    EXPECT_STREQ(api().last_error(), "");
}

// Runs of every length from 0 to 40 around a byte each escaper rewrites, through each export that
// uses it: preformatted text, a link's href, and both JSON indexes.
TEST_F(BoundariesTest, EscapedRunsAtEveryLength) {
    for (size_t n = 0; n <= 40; ++n) {
        std::string run;
        for (size_t i = 0; i < n; ++i) run += static_cast<char>('a' + i % 26);
        SCOPED_TRACE("runs of " + std::to_string(n));
        EXPECT_EQ(html(" " + run + "<" + run), "<pre>" + run + "&lt;" + run + "</pre>\n");
        EXPECT_EQ(html("[[" + run + "\"" + run + "|x]]"),
                  "<p><a href=\"/wiki/" + run + "&quot;" + run + "\">x</a></p>\n");
        EXPECT_EQ(links("[[" + run + "\"" + run + "]]"), "[{\"target\":\"" + run + "\\\"" + run +
                                                             "\",\"text\":\"" + run + "\\\"" + run +
                                                             "\"}]");
        EXPECT_EQ(headings("==x" + run + "\\" + run + "=="),
                  "[{\"level\":2,\"text\":\"x" + run + "\\\\" + run + "\",\"anchor\":\"x" + run +
                      "\\\\" + run + "\"}]");
    }
}

}  // namespace
}  // namespace wt_test
