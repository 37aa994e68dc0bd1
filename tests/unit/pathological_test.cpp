// pathological_test.cpp - inputs built to defeat naive scanning (openers without closers, long
// runs), at a few hundred kilobytes. Only the output is checked here; how fast it comes is for the
// benchmarks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "unit_support.h"

namespace {

using wt_unit::cat;
using wt_unit::external_link;
using wt_unit::owned_buf;
using wt_unit::parse_inline_internal;
using wt_unit::repeat;
using wt_unit::same_text;

// Units per input; with a two-byte opener this makes 200,000 bytes.
constexpr size_t k_units = 100000;

// None of the openers finds a closer, so the output equals the input, byte for byte.
TEST(PathologicalInline, UnclosedDoubleBracketsStayBrackets) {
    std::string input = repeat("[[", k_units);
    EXPECT_TRUE(same_text(parse_inline_internal(input), std::string(2 * k_units, '[')));
}

TEST(PathologicalInline, OneCloserAfterManyOpeners) {
    // The first opener takes the only closer; everything between is its target and label.
    std::string input = repeat("[[", k_units) + "]]";
    // One opener is used up by the link, which leaves 99,999 of them, or 199,998 brackets. They
    // appear twice in the output: in the address and as the label.
    std::string inner(2 * (k_units - 1), '[');
    EXPECT_TRUE(same_text(parse_inline_internal(input),
                          "<a href=\"/wiki/" + inner + "\">" + inner + "</a>"));
}

TEST(PathologicalInline, UnclosedSingleBracketsAndLabels) {
    // Half the units, as "[[a|" is four bytes long, which keeps the input at 200,000 bytes.
    EXPECT_TRUE(
        same_text(parse_inline_internal(repeat("[[a|", k_units / 2)), repeat("[[a|", k_units / 2)));
    EXPECT_TRUE(same_text(parse_inline_internal(repeat("[x", k_units)), repeat("[x", k_units)));
}

TEST(PathologicalInline, RefusedSpanOpenersBeforeOneGt) {
    // The opener with onclick is 16 bytes long, so this gives 12,500 of them.
    const size_t times = 200000 / 16;
    // The attribute is not an allowed one, so every opener turns into text, and the final '>' is
    // escaped because no tag claims it.
    EXPECT_TRUE(same_text(parse_inline_internal(repeat("<span onclick=x ", times) + ">"),
                          repeat("&lt;span onclick=x ", times) + "&gt;"));
    // Allowed attributes, but each tag runs into the next '<', except the last.
    EXPECT_TRUE(same_text(parse_inline_internal(repeat("<span class=x ", times) + ">"),
                          repeat("&lt;span class=x ", times - 1) + "<span class=x ></span>"));
    // Each quoted value can close only at the quote of the next opener, and the last one never
    // closes. So even the last tag is refused here, unlike in the case before.
    EXPECT_TRUE(same_text(parse_inline_internal(repeat("<span title=\"a ", times) + ">"),
                          repeat("&lt;span title=\"a ", times) + "&gt;"));
}

// An accepted tag is copied as written, with repeated attributes and surplus spaces intact. The
// second input has no closing tag, so one is added at the end of the output.
TEST(PathologicalInline, SpanWithLongAllowedAttributes) {
    std::string tag = "<span" + repeat(" class=x", 25000) + ">";
    EXPECT_TRUE(same_text(parse_inline_internal(tag + "y</span>"), tag + "y</span>"));
    std::string spaced = "<span" + std::string(200000, ' ') + ">";
    EXPECT_TRUE(same_text(parse_inline_internal(spaced), spaced + "</span>"));
}

TEST(PathologicalInline, ApostropheRuns) {
    // Every five flip both flags: an even number of fives ends balanced.
    EXPECT_TRUE(same_text(parse_inline_internal(std::string(200000, '\'')),
                          repeat("<b><i></i></b>", 20000)));
    // Of 200,003 apostrophes, 40,000 fives leave three over, which switch bold on; the end of the
    // input closes it. With 200,005 there is an odd five left, which opens both tags, and both are
    // closed at the end.
    EXPECT_TRUE(same_text(parse_inline_internal(std::string(200003, '\'')),
                          repeat("<b><i></i></b>", 20000) + "<b></b>"));
    EXPECT_TRUE(same_text(parse_inline_internal(std::string(200005, '\'')),
                          repeat("<b><i></i></b>", 20000) + "<b><i></i></b>"));
    // Each pair of units opens and then closes italics, so 60,000 units give 30,000 repeats.
    EXPECT_TRUE(same_text(parse_inline_internal(repeat("''a", 60000)), repeat("<i>a</i>a", 30000)));
}

TEST(PathologicalInline, NumericReferenceOpenersWithLongLetterRuns) {
    std::string letters(200000, 'a');
    // A decimal reference needs digits, so the letters make this plain text and the ampersand is
    // escaped. In the next case 'a' is a hex digit and a semicolon follows, so the reference is
    // kept as it stands, whatever its length.
    EXPECT_TRUE(same_text(parse_inline_internal("&#" + letters), "&amp;#" + letters));
    EXPECT_TRUE(same_text(parse_inline_internal("&#x" + letters + ";"), "&#x" + letters + ";"));
    EXPECT_TRUE(same_text(parse_inline_internal(repeat("&#" + std::string(100, 'b'), 2000)),
                          repeat("&amp;#" + std::string(100, 'b'), 2000)));
    EXPECT_TRUE(
        same_text(parse_inline_internal(std::string(200000, '&')), repeat("&amp;", 200000)));
}

TEST(PathologicalInline, UnclosedExternalOpeners) {
    // The opener is ten bytes long, which gives 20,000 of them. With no ']' each bracket stays
    // text, and the URL after it becomes a bare link that shows its own address.
    const size_t times = 200000 / 10;
    EXPECT_TRUE(same_text(parse_inline_internal(repeat("[http://x ", times)),
                          repeat(cat("[", external_link("http://x", "http://x"), " "), times)));
}

TEST(PathologicalInline, ExternalOpenersBeforeOneCloser) {
    // Each '[' but the last finds the single ']' at the end, so the first one takes everything.
    const size_t times = 200000 / 10;
    std::string body = repeat("[http://x ", times);
    std::string label = body.substr(10);  // after the first "[http://x "
    label.pop_back();                     // trimmed
    // The first opener is the outer link, so 19,999 remain in its label. There the brackets are
    // text and the URLs still turn into links.
    std::string rendered_label =
        repeat(cat("[", external_link("http://x", "http://x"), " "), times - 1);
    // The label is trimmed, so the space after its last link is missing from the output.
    rendered_label.pop_back();
    EXPECT_TRUE(
        same_text(parse_inline_internal(body + "]"), external_link("http://x", rendered_label)));
}

TEST(PathologicalInline, UnclosedCommentAndNowikiOpeners) {
    // A comment that is never closed hides everything up to the end, leaving just the "a". An
    // unclosed nowiki hides nothing and is shown as escaped text.
    EXPECT_TRUE(same_text(parse_inline_internal(cat("a", repeat("<!--", 50000))), "a"));
    EXPECT_TRUE(same_text(parse_inline_internal(repeat("<nowiki>", 25000)),
                          repeat("&lt;nowiki&gt;", 25000)));
    // The first opener pairs with the only closer and both disappear; the 24,999 openers between
    // them are literal content.
    EXPECT_TRUE(same_text(parse_inline_internal(repeat("<nowiki>", 25000) + "</nowiki>"),
                          repeat("&lt;nowiki&gt;", 24999)));
}

TEST(PathologicalInline, OneLongBareUrl) {
    std::string url = "http://" + std::string(200000, 'x');
    EXPECT_TRUE(same_text(parse_inline_internal(url), external_link(url, url)));
    std::string many = repeat("http://", 30000);
    EXPECT_TRUE(same_text(parse_inline_internal(many), external_link(many, many)));
}

TEST(PathologicalIndex, LinksAndOpeners) {
    owned_buf out(1024);
    std::string doc = repeat("[[", k_units);
    ASSERT_EQ(wt_extract_links_json(doc.c_str(), out.get()), 1);
    EXPECT_TRUE(same_text(out.str(), "[]"));

    // Emptied before each new document, so that every comparison sees the output of one call only.
    wt_buf_reset(out.get());
    // The index still lists the link after openers that are never closed, while the renderer drops
    // everything after such a comment. Sharing one scanning rule between the two would break one
    // of these tests.
    doc = repeat("<!--", 50000) + "[[a]]";
    ASSERT_EQ(wt_extract_links_json(doc.c_str(), out.get()), 1);
    EXPECT_TRUE(same_text(out.str(), R"([{"target":"a","text":"a"}])"));

    wt_buf_reset(out.get());
    doc = repeat("<nowiki>", 25000) + "[[a]]";
    ASSERT_EQ(wt_extract_links_json(doc.c_str(), out.get()), 1);
    EXPECT_TRUE(same_text(out.str(), R"([{"target":"a","text":"a"}])"));

    wt_buf_reset(out.get());
    doc = repeat("[[a|b]]", 30000);
    ASSERT_EQ(wt_extract_links_json(doc.c_str(), out.get()), 1);
    std::string expected = cat("[", repeat(R"({"target":"a","text":"b"},)", 30000));
    // Every repeated entry ends in a comma, so the last comma is overwritten with the closing
    // bracket.
    expected.back() = ']';
    EXPECT_TRUE(same_text(out.str(), expected));
    EXPECT_EQ(nlohmann::json::parse(out.str()).size(), 30000u);
}

TEST(PathologicalIndex, HeadingLines) {
    owned_buf out(1024);
    std::string doc(200000, '=');
    ASSERT_EQ(wt_extract_headings_json(doc.c_str(), out.get()), 1);
    // Level 6 takes six signs from each side, so 199,988 stay as text. The anchor is equally long
    // because '=' is kept in anchors.
    std::string text(200000 - 12, '=');
    EXPECT_TRUE(same_text(out.str(),
                          R"([{"level":6,"text":")" + text + R"(","anchor":")" + text + R"("}])"));

    wt_buf_reset(out.get());
    doc = repeat("==a==\n", 30000);
    ASSERT_EQ(wt_extract_headings_json(doc.c_str(), out.get()), 1);
    // Equal headings all get the same anchor; no suffix is added to make them unique.
    std::string expected = cat("[", repeat(R"({"level":2,"text":"a","anchor":"a"},)", 30000));
    expected.back() = ']';
    EXPECT_TRUE(same_text(out.str(), expected));

    wt_buf_reset(out.get());
    doc = cat("=", std::string(200000, ' '), "x");  // one opening sign, no closing run
    ASSERT_EQ(wt_extract_headings_json(doc.c_str(), out.get()), 1);
    EXPECT_TRUE(same_text(out.str(), "[]"));
}

}  // namespace
