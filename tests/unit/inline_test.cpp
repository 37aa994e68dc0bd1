// inline_test.cpp - the inline renderer without links: comments, nowiki, allowed tags and the
// <span> attribute allow-list, emphasis, character references, angle brackets and plain bytes;
// and the two predicates on their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "unit_support.h"

namespace {

using namespace std::string_literals;
using wt_unit::by_name;
using wt_unit::exact_block;
using wt_unit::owned_buf;
using wt_unit::parse_inline_internal;
using wt_unit::text_case;

// Every case renders with a counter and without one: the rules here never touch it.
class InlineRender : public testing::TestWithParam<text_case> {};

TEST_P(InlineRender, Html) {
    EXPECT_EQ(parse_inline_internal(GetParam().input), GetParam().expected);
    render_run run = {rule_set::core, true, 0};
    EXPECT_EQ(parse_inline_internal(GetParam().input, &run), GetParam().expected);
    EXPECT_EQ(run.link_counter, 0);
}

// ---- comments ----------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(Comments, InlineRender, testing::ValuesIn(inline_cases::comments()),
                         by_name());

// ---- nowiki ------------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(Nowiki, InlineRender, testing::ValuesIn(inline_cases::nowiki()),
                         by_name());

// ---- allowed tags ------------------------------------------------------------------------------

const char *const k_allowed_tags[] = {
    "<br>",   "<br/>", "<br />", "<code>", "</code>", "<s>",     "</s>",     "<del>",
    "</del>", "<sub>", "</sub>", "<sup>",  "</sup>",  "<u>",     "</u>",     "<b>",
    "</b>",   "<i>",   "</i>",   "<span>", "</span>", "<small>", "</small>",
};

// Each opening tag with its closing tag, and the <br> forms, which stand alone.
TEST(AllowedTags, EachPassesThroughUnchanged) {
    for (const char *br : {"<br>", "<br/>", "<br />"}) {
        SCOPED_TRACE(br);
        EXPECT_EQ(parse_inline_internal(br), br);
        EXPECT_EQ(parse_inline_internal(std::string("a") + br + "b"), std::string("a") + br + "b");
    }
    for (size_t i = 3; i < std::size(k_allowed_tags); i += 2) {
        std::string open = k_allowed_tags[i], close = k_allowed_tags[i + 1];
        SCOPED_TRACE(open);
        EXPECT_EQ(parse_inline_internal("a" + open + "b" + close + "c"),
                  "a" + open + "b" + close + "c");
        // Left open, it is closed where the slice ends; closing nothing, it is text.
        EXPECT_EQ(parse_inline_internal("a" + open + "b"), "a" + open + "b" + close);
        std::string escaped_close = "&lt;" + close.substr(1, close.size() - 2) + "&gt;";
        EXPECT_EQ(parse_inline_internal("a" + close + "b"), "a" + escaped_close + "b");
    }
}

TEST(AllowedTags, EachCutShortIsText) {
    for (const char *tag : k_allowed_tags) {
        SCOPED_TRACE(tag);
        std::string cut(tag, std::strlen(tag) - 1);  // the slice ends before the '>'
        std::string expected = "&lt;" + cut.substr(1);
        EXPECT_EQ(parse_inline_internal(cut), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Tags, InlineRender, testing::ValuesIn(inline_cases::tags()), by_name());

// ---- the <span> attribute allow-list -----------------------------------------------------------

// Accepted tags are copied verbatim, so each case is its own expected output.
class SpanAccepted : public testing::TestWithParam<text_case> {};
TEST_P(SpanAccepted, CopiedVerbatim) {
    const std::string &tag = GetParam().input;
    EXPECT_EQ(parse_inline_internal(tag + "x</span>"), tag + "x</span>");
    EXPECT_EQ(parse_inline_internal(tag), tag + "</span>");
    std::vector<char> block = exact_block(tag);
    uint64_t matched = 0;
    EXPECT_EQ(match_allowed_tag(block.data(), block.size(), &matched), 1);
    EXPECT_EQ(matched, tag.size());
}

INSTANTIATE_TEST_SUITE_P(Span, SpanAccepted, testing::ValuesIn(inline_cases::accepted_spans()),
                         by_name());

INSTANTIATE_TEST_SUITE_P(SpanRefused, InlineRender, testing::ValuesIn(inline_cases::span_refused()),
                         by_name());

// ---- apostrophes -------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(Apostrophes, InlineRender, testing::ValuesIn(inline_cases::apostrophes()),
                         by_name());

INSTANTIATE_TEST_SUITE_P(ApostropheStates, InlineRender,
                         testing::ValuesIn(inline_cases::apostrophe_states()), by_name());

INSTANTIATE_TEST_SUITE_P(ApostropheClosing, InlineRender,
                         testing::ValuesIn(inline_cases::apostrophe_closing()), by_name());

// ---- ampersands and character references -------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(References, InlineRender, testing::ValuesIn(inline_cases::references()),
                         by_name());

// ---- angle brackets and plain bytes ------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(Text, InlineRender, testing::ValuesIn(inline_cases::text()), by_name());

TEST(InlineRender, EmptyOrNullSliceAppendsNothing) {
    owned_buf out(64);
    ASSERT_EQ(wt_buf_append_str(out.get(), "keep"), 1);
    parse_inline_internal(nullptr, 5, out.get(), nullptr);
    parse_inline_internal("''x''", 0, out.get(), nullptr);
    EXPECT_EQ(out.str(), "keep");
}

TEST(InlineRender, AppendsAfterExistingOutput) {
    owned_buf out(64);
    ASSERT_EQ(wt_buf_append_str(out.get(), "<p>"), 1);
    std::vector<char> slice = exact_block("''a'' & b");
    parse_inline_internal(slice.data(), slice.size(), out.get(), nullptr);
    EXPECT_EQ(out.str(), "<p><i>a</i> &amp; b");
}

// Stretches of plain text are skipped in blocks; a rule start must be found at every offset and
// near the slice's end, whatever the alignment.
TEST(InlineRender, RuleStartsAtEveryOffset) {
    const text_case markers[] = {
        {"lt", "<", "&lt;"},
        {"gt", ">", "&gt;"},
        {"amp", "&", "&amp;"},
        {"entity", "&lt;", "&lt;"},
        {"italic", "''x''", "<i>x</i>"},
        {"tag", "<b>x</b>", "<b>x</b>"},
        {"comment", "<!---->", ""},
        {"link", "[[A]]", "<a href=\"/wiki/A\">A</a>"},
        {"url", "http://x", wt_unit::external_link("http://x", "http://x")},
        {"nowiki", "<nowiki>a\"b</nowiki>", "a&quot;b"},
    };
    for (const text_case &m : markers) {
        SCOPED_TRACE(m.name);
        for (size_t before = 0; before <= 40; ++before) {
            for (size_t after = 0; after <= 40; ++after) {
                // Plain bytes that never end a URL or start a rule.
                std::string head(before, 'a');
                std::string tail(after, ' ');
                EXPECT_EQ(parse_inline_internal(head + m.input + tail), head + m.expected + tail)
                    << "before " << before << ", after " << after;
            }
        }
    }
}

// A reference must end inside its slice, even when the block it was cut from goes on: each slice
// below is its block without the last byte.
TEST(InlineRender, ReferenceIsJudgedByWhatRemainsOfTheSlice) {
    const text_case cases[] = {
        {"named", "x&lt;", "x&amp;lt"},
        {"numeric", "x&#12;", "x&amp;#12"},
        {"hex", "ab&#x1F;", "ab&amp;#x1F"},
        {"after a rule", "''&amp;", "<i>&amp;amp</i>"},
    };
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> block = exact_block(c.input);
        owned_buf out;
        parse_inline_internal(block.data(), block.size() - 1, out.get(), nullptr);
        EXPECT_EQ(out.str(), c.expected);
    }
}

// ---- the predicates on their own ---------------------------------------------------------------

struct entity_case {
    const char *name;
    std::string bytes;   // the whole slice from the '&'
    uint64_t available;  // bytes the predicate may look at (<= bytes.size())
    int result;
};

// By name: gtest would otherwise print the struct's raw bytes, padding included.
void PrintTo(const entity_case &c, std::ostream *os) { *os << c.name; }

class IsHtmlEntity : public testing::TestWithParam<entity_case> {};

// The slice is the end of its heap block: a look past `available` is an ASan error, and the answer
// must not change with what lies beyond.
TEST_P(IsHtmlEntity, LooksOnlyAtAvailableBytes) {
    const entity_case &c = GetParam();
    std::vector<char> block = exact_block(c.bytes.substr(0, c.available));
    EXPECT_EQ(is_html_entity(block.data(), block.size()), c.result);
    std::vector<char> longer = exact_block(c.bytes);
    EXPECT_EQ(is_html_entity(longer.data(), c.available), c.result);
}

entity_case whole(const char *name, const std::string &bytes, int result) {
    return {name, bytes, bytes.size(), result};
}

INSTANTIATE_TEST_SUITE_P(
    Named, IsHtmlEntity,
    testing::Values(whole("Amp", "&amp;", 1), whole("Lt", "&lt;", 1), whole("Gt", "&gt;", 1),
                    whole("Quot", "&quot;", 1), whole("Apos", "&apos;", 1),
                    whole("Nbsp", "&nbsp;", 1), whole("Ndash", "&ndash;", 1),
                    whole("Mdash", "&mdash;", 1), whole("FollowedByText", "&amp;xyz", 1),
                    whole("Copy", "&copy;", 0), whole("UpperCase", "&Amp;", 0),
                    whole("NoSemicolon", "&amp", 0), whole("Space", "&amp ;", 0),
                    entity_case{"CutBeforeSemicolon", "&amp;", 4, 0},
                    entity_case{"CutMdash", "&mdash;", 6, 0}, entity_case{"TwoBytes", "&lt;", 2, 0},
                    whole("NotAnAmpersand", "xamp;", 0)),
    by_name());

INSTANTIATE_TEST_SUITE_P(
    Numeric, IsHtmlEntity,
    testing::Values(whole("Decimal", "&#65;", 1), whole("Hex", "&#x41;", 1),
                    whole("HexUpper", "&#X41;", 1), whole("NoDigits", "&#;", 1),
                    whole("NoHexDigits", "&#x;", 1), whole("Letters", "&#abc;", 1),
                    whole("LongRun", "&#" + std::string(500, '9') + ";", 1),
                    whole("NoSemicolon", "&#65", 0), whole("OtherEnd", "&#65:", 0),
                    whole("Minus", "&#-1;", 0), whole("HashOnly", "&#", 0),
                    whole("HashX", "&#x", 0), whole("Amp", "&", 0), whole("Empty", "", 0),
                    entity_case{"CutBeforeSemicolon", "&#65;", 4, 0},
                    entity_case{"SemicolonIsLastByte", "&#;", 3, 1},
                    entity_case{"CutAfterX", "&#x;", 3, 0}, entity_case{"CutAtHash", "&#;", 2, 0}),
    by_name());

struct tag_case {
    const char *name;
    std::string bytes;
    uint64_t available;
    uint64_t matched;  // 0: no tag
};
void PrintTo(const tag_case &c, std::ostream *os) { *os << c.name; }

class MatchAllowedTag : public testing::TestWithParam<tag_case> {};

TEST_P(MatchAllowedTag, LooksOnlyAtAvailableBytes) {
    const tag_case &c = GetParam();
    for (bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "exact block" : "longer block");
        std::vector<char> block = exact_block(exact ? c.bytes.substr(0, c.available) : c.bytes);
        uint64_t matched = 12345;
        int result = match_allowed_tag(block.data(), c.available, &matched);
        EXPECT_EQ(result, c.matched != 0 ? 1 : 0);
        EXPECT_EQ(matched, c.matched != 0 ? c.matched : 12345u);  // written only on success
    }
}

tag_case whole_tag(const char *name, const std::string &bytes, uint64_t matched) {
    return {name, bytes, bytes.size(), matched};
}

INSTANTIATE_TEST_SUITE_P(
    Predicate, MatchAllowedTag,
    testing::Values(
        whole_tag("Br", "<br>", 4), whole_tag("BrSpaceSlash", "<br />", 6),
        whole_tag("BoldThenText", "<b>x</b>", 3), whole_tag("SmallClose", "</small>", 8),
        whole_tag("Span", "<span>", 6), whole_tag("SpanWithAttribute", "<span class=\"a\">x", 16),
        whole_tag("SpanFirstGt", "<span id=a>b>", 11), whole_tag("SpanAlone", "<span ", 0),
        whole_tag("SpanNoGt", "<span class=\"a\"", 0),
        whole_tag("SpanRefused", "<span onclick=x>", 0), whole_tag("Div", "<div>", 0),
        whole_tag("Text", "x<b>", 0), whole_tag("Lt", "<", 0), whole_tag("Empty", "", 0),
        tag_case{"BrCut", "<br>", 3, 0}, tag_case{"BrSlashCut", "<br/>", 4, 0},
        tag_case{"SmallCloseCut", "</small>", 7, 0},
        tag_case{"SpanGtBeyond", "<span class=\"a\">", 15, 0},
        tag_case{"SpanCutToOpening", "<span class=\"a\">", 6, 0},
        tag_case{"SpanGtIsLast", "<span >", 7, 7}),
    by_name());

}  // namespace
