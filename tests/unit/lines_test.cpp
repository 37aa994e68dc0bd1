// lines_test.cpp - trimming, line splitting, heading lines, anchors and the heading index.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "index_cases.h"
#include "unit_support.h"

namespace {

using namespace std::string_literals;
using wt_unit::by_name;
using wt_unit::exact_block;
using wt_unit::owned_buf;
using wt_unit::text_case;

// ---- trim_both ---------------------------------------------------------------------------------

struct trim_case {
    const char *name;
    std::string input;
    uint64_t offset;  // where the trimmed slice starts
    uint64_t count;
};
// GoogleTest finds this overload by argument-dependent lookup and shows the row's name in failure
// messages. Without it, the struct would be printed as raw bytes.
void PrintTo(const trim_case &c, std::ostream *os) { *os << c.name; }

// The parameter is one table row, so each row runs and fails as a test of its own.
class TrimBoth : public testing::TestWithParam<trim_case> {};

// Both arguments are read and written: trim_both gets a slice and narrows it in place, moving the
// start forward and lowering the count. The bytes themselves stay where they are, so the new start
// can be measured against the block.
TEST_P(TrimBoth, RemovesBytesUpTo0x20FromBothEnds) {
    const trim_case &c = GetParam();
    std::vector<char> block = exact_block(c.input);
    const char *start = block.data();
    uint64_t count = block.size();
    trim_both(&start, &count);
    EXPECT_EQ(count, c.count);
    // When nothing is left, the position of the start is not part of the contract tested here;
    // only the zero count is. Callers should not rely on where an empty slice points.
    if (c.count != 0) {
        EXPECT_EQ(start - block.data(), static_cast<std::ptrdiff_t>(c.offset));
    }
}

// In EveryControlByte, four bytes precede the 'a', giving offset 4, and 0x1F and 0x0B follow it,
// leaving count 1. The literal is split after \x01 because 'a' is a hex digit and would otherwise
// be read as part of the escape. NulIsWhitespace needs the s suffix, since a plain literal would
// end at its first NUL and give an empty string.
INSTANTIATE_TEST_SUITE_P(Lines, TrimBoth,
                         testing::Values(trim_case{"NothingToTrim", "abc", 0, 3},
                                         trim_case{"Spaces", "  a b  ", 2, 3},
                                         trim_case{"EveryControlByte",
                                                   "\t\r\n\x01"
                                                   "a\x1F\x0B",
                                                   4, 1},
                                         trim_case{"NulIsWhitespace", "\0a\0"s, 1, 1},
                                         trim_case{"AllWhitespace", " \t\r\n ", 0, 0},
                                         trim_case{"DelIsNotWhitespace", " \x7F ", 1, 1},
                                         trim_case{"HighBytesAreNot",
                                                   "\x80"
                                                   "a\xFF",
                                                   0, 3},
                                         trim_case{"InnerWhitespaceStays", "a \t b", 0, 5}),
                         by_name());

// Each call breaks one precondition and then checks that the other argument kept its value. The
// text check works through the pointer: had the start moved past the two spaces, the string seen
// would begin at 'a'.
TEST(TrimBoth, NullOrEmptyArgumentsDoNothing) {
    const char *text = "  a  ";
    uint64_t count = 5;
    trim_both(nullptr, &count);
    EXPECT_EQ(count, 5u);
    trim_both(&text, nullptr);
    EXPECT_STREQ(text, "  a  ");
    // A null start with a non-zero count must not be read. The count also stays at 5 and is not
    // cleared, so a caller can't take it as a sign that the slice was rejected.
    const char *null_start = nullptr;
    uint64_t some = 5;
    trim_both(&null_start, &some);
    EXPECT_EQ(null_start, nullptr);
    EXPECT_EQ(some, 5u);
    uint64_t zero = 0;
    trim_both(&text, &zero);
    EXPECT_STREQ(text, "  a  ");
    EXPECT_EQ(zero, 0u);
}

// ---- next_line ---------------------------------------------------------------------------------

struct lines_case {
    const char *name;
    std::string document;
    // The lines expected in order, without their line ends. An empty string is a line with no
    // bytes, which differs from no line at all.
    std::vector<std::string> lines;
};
void PrintTo(const lines_case &c, std::ostream *os) { *os << c.name; }

class NextLine : public testing::TestWithParam<lines_case> {};

// The position is the only state carried from call to call: next_line moves it past the line it
// returns, and reports false once no line is left. The line pointer and length are outputs,
// written anew for each line.
TEST_P(NextLine, SplitsAtLineFeedsAndDropsOneCarriageReturn) {
    const lines_case &c = GetParam();
    std::vector<char> doc = exact_block(c.document);
    std::vector<std::string> got;
    uint64_t pos = 0;
    const char *line = nullptr;
    uint64_t length = 0;
    while (next_line(doc.data(), doc.size(), &pos, &line, &length)) {
        // This bounds the loop if the position ever stops advancing, because a failed ASSERT
        // leaves the test. One surplus line is still let through: with two lines expected, a third
        // is stored and shows up in the comparison below, and a fourth ends the test here.
        ASSERT_LT(got.size(), c.lines.size() + 1) << "too many lines";
        // Lines are views into the document, not copies.
        ASSERT_GE(line, doc.data());
        // The end may equal the end of the document, as it does for a last line without a line
        // feed.
        ASSERT_LE(line + length, doc.data() + doc.size());
        // The length must be given, because a view has no terminator of its own and a line may
        // contain NUL bytes.
        got.emplace_back(line, length);
    }
    EXPECT_EQ(got, c.lines);
    // The whole document must be consumed, including a final line feed that yields no line. For
    // the empty document this means the position stays 0.
    EXPECT_EQ(pos, doc.size());
}

// A line feed ends a line rather than separating two, so "a\n" is one line and "\n\n" is two empty
// ones. A carriage return is dropped only as the last byte of a line, and only once: "a\r\r\n"
// gives "a\r". In "a\n\r" the lone return after the feed is a line of its own, which becomes empty
// once the return is dropped.
INSTANTIATE_TEST_SUITE_P(Lines, NextLine,
                         testing::Values(lines_case{"Empty", "", {}},
                                         lines_case{"OneLine", "abc", {"abc"}},
                                         lines_case{"FinalLineFeedAddsNoLine", "a\n", {"a"}},
                                         lines_case{"EmptyMiddleLine", "a\n\nb", {"a", "", "b"}},
                                         lines_case{"OnlyLineFeed", "\n", {""}},
                                         lines_case{"TwoLineFeeds", "\n\n", {"", ""}},
                                         lines_case{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                                         lines_case{"OnlyOneCrDropped", "a\r\r\n", {"a\r"}},
                                         lines_case{"LoneCrLine", "\r", {""}},
                                         lines_case{"CrLfOnly", "\r\n", {""}},
                                         lines_case{"InnerCrStays", "a\rb\nc", {"a\rb", "c"}},
                                         lines_case{"CrAfterLastFeed", "a\n\r", {"a", ""}},
                                         lines_case{"FinalCrWithoutFeed", "a\nb\r", {"a", "b"}},
                                         lines_case{"NulInsideALine", "a\0b\nc"s, {"a\0b"s, "c"}}),
                         by_name());

// ---- parse_heading_line ------------------------------------------------------------------------

struct heading_case {
    const char *name;
    std::string line;
    // When false, the level and text of the row are not compared.
    bool heading;
    uint64_t level;
    std::string text;
};
void PrintTo(const heading_case &c, std::ostream *os) { *os << c.name; }

class HeadingLine : public testing::TestWithParam<heading_case> {};

// Checks the return value first, since the output fields are only meaningful for a heading.
TEST_P(HeadingLine, LevelAndText) {
    const heading_case &c = GetParam();
    std::vector<char> line = exact_block(c.line);
    // The starting values can't pass for a result: 99 lies outside the levels 1 to 6, and the text
    // is null. A field the parser forgot to set would therefore fail the checks below.
    heading_line h{99, nullptr, 99};
    int result = parse_heading_line(line.data(), line.size(), &h);
    ASSERT_EQ(result, c.heading ? 1 : 0);
    // What a refused line leaves in the struct is not checked, so callers must look at the return
    // value before using it.
    if (!c.heading) return;
    EXPECT_EQ(h.level, c.level);
    EXPECT_EQ(std::string(h.text, h.text_length), c.text);
    // The text is a slice of the line.
    EXPECT_GE(h.text, line.data());
    // These bounds hold for an empty text too: with "==" the length is 0, yet the pointer must
    // still lie within the line or just past its end.
    EXPECT_LE(h.text + h.text_length, line.data() + line.size());
}

// Builds a row for a line that must be refused. The level 0 and the empty text are fillers that
// the test never reads.
heading_case not_heading(const char *name, std::string line) {
    return {name, std::move(line), false, 0, ""};
}

// In CappedAt6 seven signs stand on each side of the letter; six come off each, so one sign per
// side stays and the text is "=A=". In "= =" the outer signs are the two runs and the space
// between them is trimmed, which leaves an empty heading of level 1.
INSTANTIATE_TEST_SUITE_P(
    Levels, HeadingLine,
    testing::Values(heading_case{"Level1", "=A=", true, 1, "A"},
                    heading_case{"Level2", "==B==", true, 2, "B"},
                    heading_case{"Level3Spaced", "=== C d ===", true, 3, "C d"},
                    heading_case{"Level6", "======F======", true, 6, "F"},
                    heading_case{"CappedAt6", "=======A=======", true, 6, "=A="},
                    heading_case{"EmptyLevel1", "= =", true, 1, ""},
                    heading_case{"EmptyLevel2", "==  ==", true, 2, ""},
                    heading_case{"InnerSignsStay", "=a=b=", true, 1, "a=b"},
                    heading_case{"TabsAroundText", "==\tA\t==", true, 2, "A"},
                    heading_case{"NonAsciiText", "== Caf\xC3\xA9 ==", true, 2, "Caf\xC3\xA9"}),
    by_name());

// Only `level` signs come off each side; the surplus is text.
INSTANTIATE_TEST_SUITE_P(SurplusSigns, HeadingLine,
                         testing::Values(heading_case{"MoreOpening", "===A==", true, 2, "=A"},
                                         heading_case{"MoreClosing", "==A===", true, 2, "A="},
                                         heading_case{"OneClosing", "=======A=", true, 1,
                                                      "======A"},
                                         heading_case{"SpacedSurplus", "=== A =", true, 1, "== A"}),
                         by_name());

// The two ends of a line are treated differently. Bytes up to 0x20 after the closing run are
// ignored, but a single one before the opening run means the line is no heading. DEL is above that
// limit, so it stays in the text, and after the closing run it counts as text and stops the line
// from being a heading.
INSTANTIATE_TEST_SUITE_P(
    Ends, HeadingLine,
    testing::Values(heading_case{"TrailingSpacesAndCr", "== A ==  \r", true, 2, "A"},
                    heading_case{"TrailingControlBytes", "==A==\x01\x1F", true, 2, "A"},
                    heading_case{"CrInsideStays", "==a\rb==", true, 2, "a\rb"},
                    heading_case{"ControlAtTextEndsTrimmed",
                                 "==\x01"
                                 "A\x02==",
                                 true, 2, "A"},
                    heading_case{"DelStays",
                                 "==\x7F"
                                 "A\x7F==",
                                 true, 2,
                                 "\x7F"
                                 "A\x7F"},
                    not_heading("LeadingSpace", " ==A=="), not_heading("LeadingTab", "\t=A="),
                    not_heading("TextAfterClosingRun", "==A==b"),
                    not_heading("DelAfterClosingRun", "==A==\x7F"),
                    not_heading("NoClosingRun", "==A"), not_heading("NoOpeningRun", "A=="),
                    not_heading("Empty", ""), not_heading("Plain", "plain text")),
    by_name());

// A line of k signs only: level min(k div 2, 6), the k - 2 * level signs between are the text.
INSTANTIATE_TEST_SUITE_P(
    OnlySigns, HeadingLine,
    testing::Values(not_heading("One", "="), not_heading("OneThenSpace", "= \t"),
                    heading_case{"Two", "==", true, 1, ""},
                    heading_case{"TwoThenSpace", "== ", true, 1, ""},
                    heading_case{"Three", "===", true, 1, "="},
                    heading_case{"ThreeThenTabCr", "===\t\r", true, 1, "="},
                    heading_case{"Four", "====", true, 2, ""},
                    heading_case{"Five", "=====", true, 2, "="},
                    heading_case{"Eleven", std::string(11, '='), true, 5, "="},
                    heading_case{"Twelve", std::string(12, '='), true, 6, ""},
                    heading_case{"Thirteen", std::string(13, '='), true, 6, "="},
                    heading_case{"Twenty", std::string(20, '='), true, 6, "========"}),
    by_name());

// A null pointer is acceptable here only together with length zero; nothing is tested for a null
// line with a length.
TEST(HeadingLine, NullLineOfLengthZeroIsNotAHeading) {
    heading_line h{};
    EXPECT_EQ(parse_heading_line(nullptr, 0, &h), 0);
}

// ---- generate_anchor ---------------------------------------------------------------------------

class Anchor : public testing::TestWithParam<text_case> {};

// generate_anchor writes to a growing buffer instead of returning a string, so the result is read
// back from that buffer.
TEST_P(Anchor, FromHeadingText) {
    std::vector<char> text = exact_block(GetParam().input);
    owned_buf out(text.size() + 16);
    generate_anchor(text.data(), text.size(), out.get());
    EXPECT_EQ(out.str(), GetParam().expected);
}

// Spaces, tabs and underscores form one separator class: a run of them becomes one underscore, and
// runs at either end vanish. The bytes & " ' < > are dropped without ending a run, so in "a \" ' _
// b" all that stands between the letters collapses to "a_b". Carriage returns, line feeds and
// other control bytes inside the text are kept, while control bytes at its ends are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Lines, Anchor,
    testing::Values(
        text_case{"Simple", "Early life", "Early_life"},
        text_case{"RunsCollapse", "  Hello   World  ", "Hello_World"},
        text_case{"UnderscoreRuns", "_a__b_", "a_b"}, text_case{"MixedSeparators", "x\t_ y", "x_y"},
        text_case{"Ampersand", "Tom & Jerry", "Tom_Jerry"},
        text_case{"DroppedBytesDoNotBreakARun", "a \" ' _ b", "a_b"},
        text_case{"Apostrophes", "''Intro''", "Intro"},
        text_case{"LeadingDroppedThenSpace", "'' x", "x"},
        text_case{"TrailingSeparatorAfterDropped", "a _&", "a"},
        text_case{"AngleAndQuote", "a<b>\"c\"", "abc"},
        text_case{"Brackets", "[[Main Page]]", "[[Main_Page]]"},
        text_case{"KeptPunctuation", "=#%|[]", "=#%|[]"}, text_case{"CaseKept", "MiXeD", "MiXeD"},
        text_case{"CrAndLineFeedKept", "a\rb\nc", "a\rb\nc"},
        text_case{"InnerControlKept",
                  "a\x01"
                  "b",
                  "a\x01"
                  "b"},
        text_case{"EndControlTrimmed",
                  "\x01"
                  "a\x02",
                  "a"},
        text_case{"DelAndUtf8Kept",
                  "\x7F"
                  "Caf\xC3\xA9",
                  "\x7F"
                  "Caf\xC3\xA9"},
        text_case{"OnlyDropped", "\"&'<>", ""}, text_case{"OnlySeparators", " _\t_ ", ""},
        text_case{"Backslash", "a\\b", "a\\b"}),
    by_name());

// The first call has a length but no text, the second has text but no length, so each guard is
// tested alone. Both use one buffer, and the single check at the end covers them together.
TEST(Anchor, NullOrEmptyTextAppendsNothing) {
    owned_buf out(16);
    generate_anchor(nullptr, 5, out.get());
    generate_anchor("abc", 0, out.get());
    EXPECT_EQ(out.str(), "");
}

// ---- wt_extract_headings_json ------------------------------------------------------------------

std::string headings_json(const std::string &document) {
    // The function returns a string, and GoogleTest's ASSERT macros work only in functions
    // returning void, hence the EXPECT. Only a pointer is passed, without a length, so the
    // document ends at its first NUL byte.
    owned_buf out(1024);
    EXPECT_EQ(wt_extract_headings_json(document.c_str(), out.get()), 1);
    return out.str();
}

class HeadingsJson : public testing::TestWithParam<text_case> {};

// The byte comparison fixes key order and spacing. Parsing then guards against a mistake in the
// expected text itself: a wrong escape present in both strings would compare equal, but the parser
// throws on it and fails the test.
TEST_P(HeadingsJson, ExactBytesAndWellFormed) {
    std::string got = headings_json(GetParam().input);
    EXPECT_EQ(got, GetParam().expected);
    nlohmann::json parsed = nlohmann::json::parse(got);
    ASSERT_TRUE(parsed.is_array());
    for (const nlohmann::json &entry : parsed) {
        ASSERT_TRUE(entry.is_object());
        // Exactly three members, together with the three lookups by name below, rule out extra
        // keys.
        ASSERT_EQ(entry.size(), 3u);
        // The parser stores an integer as unsigned only if it has no minus sign and no fraction,
        // so this also checks how the level is written.
        EXPECT_TRUE(entry.at("level").is_number_unsigned());
        EXPECT_GE(entry.at("level").get<int>(), 1);
        EXPECT_LE(entry.at("level").get<int>(), 6);
        EXPECT_TRUE(entry.at("text").is_string());
        EXPECT_TRUE(entry.at("anchor").is_string());
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, HeadingsJson, testing::ValuesIn(index_cases::headings()),
                         by_name());

}  // namespace
