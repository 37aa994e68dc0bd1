// links_test.cpp - internal links, bracketed external links, bare URLs, the numbering of
// unlabelled links, and the link index.
#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "index_cases.h"
#include "unit_support.h"

namespace {

using namespace std::string_literals;
using inline_cases::bare;
using inline_cases::wiki;
using wt_unit::by_name;
using wt_unit::external_link;
using wt_unit::owned_buf;
using wt_unit::parse_inline_internal;
using wt_unit::text_case;

// Each row starts a counter at 0, as a conversion does (a null counter is a case of its own).
class LinkRender : public testing::TestWithParam<text_case> {};

// The run is passed by address because rendering advances its counter. A new one for every row
// keeps the numbers independent of test order, so the first unlabelled link in each row shows [1].
TEST_P(LinkRender, Html) {
    render_run run = {rule_set::core, true, 0};
    EXPECT_EQ(parse_inline_internal(GetParam().input, &run), GetParam().expected);
}

// ---- internal links ----------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(Internal, LinkRender, testing::ValuesIn(inline_cases::internal()),
                         by_name());

// LinkRender is instantiated several times, and each instantiation needs its own prefix to keep
// the generated test names distinct.
INSTANTIATE_TEST_SUITE_P(InternalTrails, LinkRender,
                         testing::ValuesIn(inline_cases::internal_trails()), by_name());

INSTANTIATE_TEST_SUITE_P(InternalLabels, LinkRender,
                         testing::ValuesIn(inline_cases::internal_labels()), by_name());

INSTANTIATE_TEST_SUITE_P(InternalMalformed, LinkRender,
                         testing::ValuesIn(inline_cases::internal_malformed()), by_name());

// ---- bracketed external links ------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(External, LinkRender, testing::ValuesIn(inline_cases::external()),
                         by_name());

INSTANTIATE_TEST_SUITE_P(ExternalSeparators, LinkRender,
                         testing::ValuesIn(inline_cases::external_separators()), by_name());

// ---- numbering ---------------------------------------------------------------------------------

struct numbering_step {
    std::string input;
    std::string expected;
    // The running total after the step, not the number of links within it.
    int counter_after;
};

// The steps depend on their order, as each starts from the counter the one before left behind.
// Only bracketed links without a label use up a number: a label, a bare URL and a label holding
// just a comment all leave it unchanged, while blanks alone count as no label. In the sixth step
// the link sits inside a wiki link's label and still draws [4] from the same counter.
TEST(ExternalNumbering, CounterRunsAcrossCallsOfOneConversion) {
    const numbering_step steps[] = {
        {"[http://a]", external_link("http://a", "[1]"), 1},
        {"[http://b] and [http://c]",
         external_link("http://b", "[2]") + " and " + external_link("http://c", "[3]"), 3},
        {"[http://d label]", external_link("http://d", "label"), 3},
        {"[http://e <!-- c -->]", external_link("http://e", ""), 3},
        {"http://bare", external_link("http://bare", "http://bare"), 3},
        {"[[A|[http://f] b]]", wiki("/wiki/A", external_link("http://f", "[4]") + " b"), 4},
        {"[http://g   ]", external_link("http://g", "[5]"), 5},
    };
    // Declared outside the loop so that all steps share it; a fresh run per step would restart at
    // [1].
    render_run run = {rule_set::core, true, 0};
    for (const numbering_step &s : steps) {
        SCOPED_TRACE(s.input);
        EXPECT_EQ(parse_inline_internal(s.input, &run), s.expected);
        EXPECT_EQ(run.link_counter, s.counter_after);
    }
}

// Without a run there is nowhere to keep a count, so every unlabelled link shows [1], including
// one nested in a wiki link's label.
TEST(ExternalNumbering, NullCounterShowsOneEveryTime) {
    EXPECT_EQ(parse_inline_internal("[http://a] [http://b]"),
              external_link("http://a", "[1]") + " " + external_link("http://b", "[1]"));
    EXPECT_EQ(parse_inline_internal("[[A|[http://f] b]] [http://g]"),
              wiki("/wiki/A", external_link("http://f", "[1]") + " b") + " " +
                  external_link("http://g", "[1]"));
}

// The counter holds the last number used, so it is raised before it is shown: 41 gives [42].
TEST(ExternalNumbering, ContinuesFromTheCallersValue) {
    render_run run = {rule_set::core, true, 41};
    EXPECT_EQ(parse_inline_internal("[http://x]", &run), external_link("http://x", "[42]"));
    EXPECT_EQ(run.link_counter, 42);
    // Lowering the value between calls takes effect at once, which shows that the number is read
    // from the caller's run on each call. From 9, the two adjacent links show [10] and [11].
    run.link_counter = 9;
    EXPECT_EQ(parse_inline_internal("[http://x][http://y]", &run),
              external_link("http://x", "[10]") + external_link("http://y", "[11]"));
}

// The counter stops at INT_MAX rather than overflowing.
TEST(ExternalNumbering, SaturatesAtIntMax) {
    // The first link raises the counter to its maximum and the next two repeat that number, so
    // labels are no longer unique from there on. The expected label assumes a 32-bit int.
    render_run run = {rule_set::core, true, INT_MAX - 1};
    const std::string top = external_link("http://a", "[2147483647]");
    EXPECT_EQ(parse_inline_internal("[http://a] [http://a] [http://a]", &run),
              top + " " + top + " " + top);
    EXPECT_EQ(run.link_counter, INT_MAX);
}

// ---- bare URLs ---------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(Bare, LinkRender, testing::ValuesIn(inline_cases::bare_urls()), by_name());

struct terminator_case {
    // Used in the trace message, since many of these bytes can't be printed.
    const char *name;
    char byte;
    std::string rendered;  // how the byte renders as text afterwards
};

// The link must stop before the byte, and the byte must not be swallowed: it appears as text,
// followed by "b". Only the angle brackets are escaped there; the quote stays as it is. The NUL
// row needs the s suffix, or its expected text would be empty.
TEST(BareUrl, EndsAtWhitespaceControlAndDelimiters) {
    const terminator_case cases[] = {
        {"space", ' ', " "},  {"tab", '\t', "\t"},      {"line feed", '\n', "\n"},
        {"cr", '\r', "\r"},   {"0x01", '\x01', "\x01"}, {"0x1F", '\x1F', "\x1F"},
        {"nul", '\0', "\0"s}, {"lt", '<', "&lt;"},      {"gt", '>', "&gt;"},
        {"quote", '"', "\""}, {"open", '[', "["},       {"close", ']', "]"},
    };
    for (const terminator_case &c : cases) {
        SCOPED_TRACE(c.name);
        // The left side must be a std::string, because adding a char to a plain literal would move
        // the pointer instead of appending.
        std::string input = "http://a"s + c.byte + "b";
        EXPECT_EQ(parse_inline_internal(input), bare("http://a") + c.rendered + "b");
    }
}

// The byte stands between 'a' and 'b', so these cases cover it inside a URL and say nothing about
// punctuation at its very end.
TEST(BareUrl, OtherBytesContinueIt) {
    for (char byte :
         {'\x7F', '\x80', '\xFF', '|', '&', '\'', '{', '}', '`', '#', '%', '.', ',', ')'}) {
        // The cast to unsigned char makes 0x80 show as 128; where char is signed, it would
        // otherwise show as a negative number.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(byte)));
        std::string url = "http://a"s + byte + "b";
        // The added space ends the URL, so the link must contain the byte and the "b" after it,
        // with the space left as text.
        EXPECT_EQ(parse_inline_internal(url + " "), bare(url) + " ");
    }
}

// ---- the link index ----------------------------------------------------------------------------

std::string links_json(const std::string &document) {
    owned_buf out(1024);
    // An EXPECT, because ASSERT can't be used in a function that returns a value. The buffer is
    // read even if the call reports failure, so the caller's comparison then fails as well.
    EXPECT_EQ(wt_extract_links_json(document.c_str(), out.get()), 1);
    return out.str();
}

class LinksJson : public testing::TestWithParam<text_case> {};

// A link entry has no level or number, just two strings. An empty array is valid JSON too and
// passes the loop without a check, so only the byte comparison can tell a missing link.
TEST_P(LinksJson, ExactBytesAndWellFormed) {
    std::string got = links_json(GetParam().input);
    EXPECT_EQ(got, GetParam().expected);
    nlohmann::json parsed = nlohmann::json::parse(got);
    ASSERT_TRUE(parsed.is_array());
    for (const nlohmann::json &entry : parsed) {
        ASSERT_TRUE(entry.is_object());
        ASSERT_EQ(entry.size(), 2u);
        EXPECT_TRUE(entry.at("target").is_string());
        EXPECT_TRUE(entry.at("text").is_string());
    }
}

INSTANTIATE_TEST_SUITE_P(Index, LinksJson, testing::ValuesIn(index_cases::links()), by_name());

INSTANTIATE_TEST_SUITE_P(IndexEscaping, LinksJson, testing::ValuesIn(index_cases::links_escaping()),
                         by_name());

INSTANTIATE_TEST_SUITE_P(IndexEmpty, LinksJson, testing::ValuesIn(index_cases::links_empty()),
                         by_name());

INSTANTIATE_TEST_SUITE_P(IndexBrackets, LinksJson, testing::ValuesIn(index_cases::links_brackets()),
                         by_name());

// These rows run through the index, not the renderer, and the two need not agree on comments or
// nowiki that are never closed.
INSTANTIATE_TEST_SUITE_P(IndexCommentsNowiki, LinksJson,
                         testing::ValuesIn(index_cases::links_comments_nowiki()), by_name());

}  // namespace
