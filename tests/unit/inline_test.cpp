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
using wt_unit::render_inline;
using wt_unit::text_case;

// Every case renders with a counter and without one: the rules here never touch it.
class InlineRender : public testing::TestWithParam<text_case> {};

TEST_P(InlineRender, Html) {
    EXPECT_EQ(render_inline(GetParam().input), GetParam().expected);
    int counter = 0;
    EXPECT_EQ(render_inline(GetParam().input, &counter), GetParam().expected);
    EXPECT_EQ(counter, 0);
}

// ---- comments ----------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Comments, InlineRender,
    testing::Values(text_case{"Dropped", "a<!-- note -->b", "ab"},
                    text_case{"Two", "a<!-- x -->b<!-- y -->c", "abc"},
                    text_case{"Whole", "<!--a-->", ""},
                    text_case{"EmptyComment", "a<!---->b", "ab"},
                    text_case{"ExtraDashBeforeClose", "a<!--x--->b", "ab"},
                    text_case{"OpeningDoesNotCloseItself", "a<!-->b", "a"},
                    text_case{"ThreeDashes", "a<!--->b", "a"},
                    text_case{"UnclosedDropsRest", "a<!-- open ''b'' [[C]]", "a"},
                    text_case{"OpeningAlone", "<!--", ""},
                    text_case{"UnclosedStillClosesEmphasis", "''x<!-- open", "<i>x</i>"},
                    text_case{"UnclosedClosesBoth", "'''''x<!--", "<b><i>x</i></b>"},
                    text_case{"HidesMarkup", "<!-- [[A]] ''b'' <b> -->c", "c"},
                    text_case{"StrayCloser", "x<!-- a -->-->", "x--&gt;"},
                    text_case{"NotAnOpening", "a<!- x -->b", "a&lt;!- x --&gt;b"},
                    text_case{"CloserCutBySliceEnd", "a<!-- x --", "a"},
                    text_case{"InsideEmphasis", "''a<!-- c -->b''", "<i>ab</i>"}),
    by_name());

// ---- nowiki ------------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Nowiki, InlineRender,
    testing::Values(
        text_case{"EscapedLiteral", "<nowiki>''x'' <b></nowiki>", "''x'' &lt;b&gt;"},
        text_case{"Unclosed", "<nowiki>x", "&lt;nowiki&gt;x"},
        text_case{"UpperCaseIsText", "<NOWIKI>x</NOWIKI>", "&lt;NOWIKI&gt;x&lt;/NOWIKI&gt;"},
        text_case{"Empty", "a<nowiki></nowiki>b", "ab"},
        text_case{"LinksAndReferencesLiteral", "<nowiki>[[A]] http://x &amp; \"q\"</nowiki>",
                  "[[A]] http://x &amp;amp; &quot;q&quot;"},
        text_case{"FirstCloserWins", "<nowiki>a</nowiki>b</nowiki>", "ab&lt;/nowiki&gt;"},
        text_case{"CommentInside", "<nowiki><!-- c --></nowiki>", "&lt;!-- c --&gt;"},
        text_case{"InsideComment", "<!-- <nowiki> -->x", "x"},
        text_case{"NestedOpening", "<nowiki>a<nowiki>b</nowiki>", "a&lt;nowiki&gt;b"},
        text_case{"CloserCut", "<nowiki>x</nowiki", "&lt;nowiki&gt;x&lt;/nowiki"},
        text_case{"ApostrophesKeepState", "''<nowiki>''</nowiki>''", "<i>''</i>"},
        text_case{"TwoUnclosed", "<nowiki>a<nowiki>b", "&lt;nowiki&gt;a&lt;nowiki&gt;b"}),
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
        EXPECT_EQ(render_inline(br), br);
        EXPECT_EQ(render_inline(std::string("a") + br + "b"), std::string("a") + br + "b");
    }
    for (size_t i = 3; i < std::size(k_allowed_tags); i += 2) {
        std::string open = k_allowed_tags[i], close = k_allowed_tags[i + 1];
        SCOPED_TRACE(open);
        EXPECT_EQ(render_inline("a" + open + "b" + close + "c"), "a" + open + "b" + close + "c");
        // Left open, it is closed where the slice ends; closing nothing, it is text.
        EXPECT_EQ(render_inline("a" + open + "b"), "a" + open + "b" + close);
        std::string escaped_close = "&lt;" + close.substr(1, close.size() - 2) + "&gt;";
        EXPECT_EQ(render_inline("a" + close + "b"), "a" + escaped_close + "b");
    }
}

TEST(AllowedTags, EachCutShortIsText) {
    for (const char *tag : k_allowed_tags) {
        SCOPED_TRACE(tag);
        std::string cut(tag, std::strlen(tag) - 1);  // the slice ends before the '>'
        std::string expected = "&lt;" + cut.substr(1);
        EXPECT_EQ(render_inline(cut), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tags, InlineRender,
    testing::Values(text_case{"Sequence", "a<sub>2</sub><sup>3</sup>", "a<sub>2</sub><sup>3</sup>"},
                    text_case{"ClosedAtTheEnd", "<i>x", "<i>x</i>"},
                    text_case{"FlagsUntouched", "<b>'''x'''</b>", "<b><b>x</b></b>"},
                    text_case{"UpperCase", "<B>x</B>", "&lt;B&gt;x&lt;/B&gt;"},
                    text_case{"UpperCaseBr", "<BR>", "&lt;BR&gt;"},
                    text_case{"CapitalisedSpan", "<Span>", "&lt;Span&gt;"},
                    text_case{"OtherTag", "<div>", "&lt;div&gt;"},
                    text_case{"Script", "<script>alert(1)</script>",
                              "&lt;script&gt;alert(1)&lt;/script&gt;"},
                    text_case{"SpaceBeforeClose", "<br >", "&lt;br &gt;"},
                    text_case{"SpaceInBold", "<b >", "&lt;b &gt;"},
                    text_case{"SpaceAfterOpen", "< b>", "&lt; b&gt;"},
                    text_case{"SelfClosingItalic", "<i/>", "&lt;i/&gt;"},
                    text_case{"ClosingBr", "</br>", "&lt;/br&gt;"},
                    text_case{"BrSlashSpace", "<br/ >", "&lt;br/ &gt;"},
                    text_case{"Misspelt", "<smal>", "&lt;smal&gt;"},
                    text_case{"SpanTab", "<span\tclass=\"x\">", "&lt;span\tclass=\"x\"&gt;"},
                    text_case{"SpanGlued", "<spanx>", "&lt;spanx&gt;"},
                    text_case{"LoneLt", "<", "&lt;"}, text_case{"CutClosing", "</b", "&lt;/b"}),
    by_name());

// ---- the <span> attribute allow-list -----------------------------------------------------------

// Accepted tags are copied verbatim, so each case is its own expected output.
class SpanAccepted : public testing::TestWithParam<text_case> {};
TEST_P(SpanAccepted, CopiedVerbatim) {
    const std::string &tag = GetParam().input;
    EXPECT_EQ(render_inline(tag + "x</span>"), tag + "x</span>");
    EXPECT_EQ(render_inline(tag), tag + "</span>");
    std::vector<char> block = exact_block(tag);
    uint64_t matched = 0;
    EXPECT_EQ(match_allowed_tag(block.data(), block.size(), &matched), 1);
    EXPECT_EQ(matched, tag.size());
}

INSTANTIATE_TEST_SUITE_P(
    Span, SpanAccepted,
    testing::Values(
        text_case{"Style", "<span style=\"color:red\">", ""},
        text_case{"Class", "<span class=\"x y\">", ""}, text_case{"Id", "<span id=\"a1\">", ""},
        text_case{"TitleLangDir", "<span title=\"a b\" lang=\"en\" dir=\"rtl\">", ""},
        text_case{"SingleQuotes", "<span id='a'>", ""},
        text_case{"DoubleQuoteInSingle", "<span title='say \"hi\"'>", ""},
        text_case{"ApostropheInDouble", "<span title=\"it's\">", ""},
        text_case{"Unquoted", "<span class=x>", ""},
        text_case{"UnquotedAllClasses", "<span class=a.b-c_D9>", ""},
        text_case{"TabsBetween", "<span class=\"a\"\tid=\"b\">", ""},
        text_case{"SpacesAroundEquals", "<span  class = \"a\" >", ""},
        text_case{"NoAttributes", "<span >", ""}, text_case{"EmptyValue", "<span title=\"\">", ""},
        text_case{"StyleMixedCase", "<span style=\"COLOR:Red; font-weight:bold\">", ""},
        text_case{"ForbiddenWordsOutsideStyle", "<span title=\"javascript url( /* &amp;\">", ""},
        text_case{"AmpersandInTitle", "<span title=\"a&amp;b\">", ""}),
    by_name());

// Refused tags are text: '<' and '>' escaped, everything between copied by the later rules.
INSTANTIATE_TEST_SUITE_P(
    SpanRefused, InlineRender,
    testing::Values(
        text_case{"GtInsideValue", "<span title=\"a>b\">", "&lt;span title=\"a&gt;b\"&gt;"},
        text_case{"EventHandler", "<span onclick=\"x()\">", "&lt;span onclick=\"x()\"&gt;"},
        text_case{"NoGt", "<span class=\"x", "&lt;span class=\"x"},
        text_case{"LtInsideValue", "<span title=\"a<b\">", "&lt;span title=\"a&lt;b\"&gt;"},
        text_case{"LtInsideSingleQuoted", "<span title='a<b'>", "&lt;span title='a&lt;b'&gt;"},
        text_case{"Expression", "<span style=\"width:expression(alert(1))\">",
                  "&lt;span style=\"width:expression(alert(1))\"&gt;"},
        text_case{"ExpressionMixedCase", "<span style=\"width:ExPrEsSiOn(1)\">",
                  "&lt;span style=\"width:ExPrEsSiOn(1)\"&gt;"},
        text_case{"UrlUpperCase", "<span style=\"background:URL(x)\">",
                  "&lt;span style=\"background:URL(x)\"&gt;"},
        text_case{"UrlSingleQuoted", "<span style='background:url(x)'>",
                  "&lt;span style='background:url(x)'&gt;"},
        text_case{"JavaScript", "<span style=\"x:JavaScript:y\">",
                  "&lt;span style=\"x:JavaScript:y\"&gt;"},
        text_case{"VbScript", "<span style=\"x:VBScript\">", "&lt;span style=\"x:VBScript\"&gt;"},
        text_case{"Import", "<span style=\"@IMPORT x\">", "&lt;span style=\"@IMPORT x\"&gt;"},
        text_case{"Behavior", "<span style=\"Behavior:x\">", "&lt;span style=\"Behavior:x\"&gt;"},
        text_case{"MozBinding", "<span style=\"-MOZ-Binding:x\">",
                  "&lt;span style=\"-MOZ-Binding:x\"&gt;"},
        text_case{"CssComment", "<span style=\"co/**/lor:red\">",
                  "&lt;span style=\"co/**/lor:red\"&gt;"},
        text_case{"Backslash", "<span style=\"\\65xpression\">",
                  "&lt;span style=\"\\65xpression\"&gt;"},
        text_case{"Ampersand", "<span style=\"a&#58;b\">", "&lt;span style=\"a&#58;b\"&gt;"},
        text_case{"UnquotedStyleForbidden", "<span style=expression>",
                  "&lt;span style=expression&gt;"},
        // image-set() makes the browser fetch its images, like url().
        text_case{"ImageSet", "<span style='background:image-set(\"x.png\" 1x)'>",
                  "&lt;span style='background:image-set(\"x.png\" 1x)'&gt;"},
        text_case{"WebkitImageSet", "<span style='background:-WEBKIT-image-set(\"x.png\" 1x)'>",
                  "&lt;span style='background:-WEBKIT-image-set(\"x.png\" 1x)'&gt;"},
        text_case{"SecondAttributeUnknown", "<span class=\"a\" onmouseover=\"x\">",
                  "&lt;span class=\"a\" onmouseover=\"x\"&gt;"},
        text_case{"MissingEquals", "<span class>", "&lt;span class&gt;"},
        text_case{"MissingEqualsBeforeValue", "<span class \"x\">", "&lt;span class \"x\"&gt;"},
        text_case{"DataAttribute", "<span data-x=\"1\">", "&lt;span data-x=\"1\"&gt;"},
        text_case{"LongerName", "<span classx=\"a\">", "&lt;span classx=\"a\"&gt;"},
        text_case{"PrefixedName", "<span xclass=\"a\">", "&lt;span xclass=\"a\"&gt;"},
        text_case{"Href", "<span href=\"x\">", "&lt;span href=\"x\"&gt;"},
        text_case{"UnquotedSlash", "<span class=a/b>", "&lt;span class=a/b&gt;"},
        text_case{"UnquotedColon", "<span class=a:b>", "&lt;span class=a:b&gt;"},
        text_case{"UnquotedThenQuote", "<span class=a\"b\">", "&lt;span class=a\"b\"&gt;"},
        text_case{"EmptyUnquoted", "<span class=>", "&lt;span class=&gt;"},
        text_case{"EmptyUnquotedSpace", "<span class= >", "&lt;span class= &gt;"},
        text_case{"NotSeparated", "<span class=\"a\"id=\"b\">", "&lt;span class=\"a\"id=\"b\"&gt;"},
        text_case{"MismatchedQuotes", "<span class=\"a'>", "&lt;span class=\"a'&gt;"},
        text_case{"UnclosedSingle", "<span class='a\">", "&lt;span class='a\"&gt;"},
        text_case{"SlashBeforeGt", "<span class=\"a\"/>", "&lt;span class=\"a\"/&gt;"},
        text_case{"RestRendersNormally", "<span onclick=\"x\">''a''</span>",
                  "&lt;span onclick=\"x\"&gt;<i>a</i>&lt;/span&gt;"},
        text_case{"RefusedThenAccepted", "<span on=x><span id=y>",
                  "&lt;span on=x&gt;<span id=y></span>"}),
    by_name());

// ---- apostrophes -------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Apostrophes, InlineRender,
    testing::Values(text_case{"One", "'a", "'a"}, text_case{"Italic", "''a''", "<i>a</i>"},
                    text_case{"Bold", "'''a'''", "<b>a</b>"},
                    text_case{"FourIsOneAndBold", "''''a''''", "'<b>a'</b>"},
                    text_case{"BoldItalic", "'''''a'''''", "<b><i>a</i></b>"},
                    text_case{"RunOf1", "'", "'"}, text_case{"RunOf2", "''", "<i></i>"},
                    text_case{"RunOf3", "'''", "<b></b>"}, text_case{"RunOf4", "''''", "'<b></b>"},
                    text_case{"RunOf5", "'''''", "<b><i></i></b>"},
                    text_case{"RunOf6", "''''''", "<b><i>'</i></b>"},
                    text_case{"RunOf7", "'''''''", "<b><i></i></b>"},
                    text_case{"RunOf8", "''''''''", "<b><i></b></i>"},
                    text_case{"RunOf9", "'''''''''", "<b><i>'</b></i>"},
                    text_case{"RunOf10", "''''''''''", "<b><i></i></b>"},
                    text_case{"RunOf11", "'''''''''''", "<b><i></i></b>'"},
                    text_case{"RunOf12", "''''''''''''", "<b><i></i></b><i></i>"},
                    text_case{"InsideWord", "l'a", "l'a"},
                    text_case{"TrailingPair", "a''", "a<i></i>"}),
    by_name());

// Five or more act on both flags together, from each of the four states.
INSTANTIATE_TEST_SUITE_P(
    ApostropheStates, InlineRender,
    testing::Values(text_case{"ClearClear", "'''''a", "<b><i>a</i></b>"},
                    text_case{"SetSet", "'''''a'''''b", "<b><i>a</i></b>b"},
                    text_case{"BoldOnly", "'''a'''''b", "<b>a</b><i>b</i>"},
                    text_case{"ItalicOnly", "''a'''''b", "<i>a</i><b>b</b>"},
                    text_case{"BoldOnlyThenBack", "'''a'''''b'''''c", "<b>a</b><i>b</i><b>c</b>"},
                    text_case{"FourFromItalic", "''a''''b", "<i>a'<b>b</i></b>"}),
    by_name());

// After the loop italic closes first, whatever opened first.
INSTANTIATE_TEST_SUITE_P(
    ApostropheClosing, InlineRender,
    testing::Values(text_case{"UnclosedItalic", "''a", "<i>a</i>"},
                    text_case{"UnclosedBold", "'''a", "<b>a</b>"},
                    text_case{"BoldThenItalic", "'''a''b", "<b>a<i>b</i></b>"},
                    text_case{"ItalicThenBold", "''a'''b", "<i>a<b>b</i></b>"},
                    text_case{"ItalicClosedInsideBold", "''a'''b''c", "<i>a<b>b</i>c</b>"},
                    text_case{"Balanced", "''a'' '''b'''", "<i>a</i> <b>b</b>"}),
    by_name());

// ---- ampersands and character references -------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    References, InlineRender,
    testing::Values(
        text_case{"Amp", "&amp;", "&amp;"}, text_case{"Lt", "&lt;", "&lt;"},
        text_case{"Gt", "&gt;", "&gt;"}, text_case{"Quot", "&quot;", "&quot;"},
        text_case{"Apos", "&apos;", "&apos;"}, text_case{"Nbsp", "a&nbsp;b", "a&nbsp;b"},
        text_case{"Ndash", "&ndash;", "&ndash;"}, text_case{"Mdash", "&mdash;", "&mdash;"},
        text_case{"Decimal", "&#123;", "&#123;"}, text_case{"Hex", "&#x1F;", "&#x1F;"},
        text_case{"HexUpperX", "&#X1f;", "&#X1f;"},
        text_case{"LettersAfterHash", "&#abc;", "&#abc;"}, text_case{"NoDigits", "&#;", "&#;"},
        text_case{"NoHexDigits", "&#x;", "&#x;"}, text_case{"NonHexAfterX", "&#xyz;", "&#xyz;"},
        text_case{"AmpAfterEntity", "&amp;amp;", "&amp;amp;"},
        text_case{"UnknownName", "&copy;", "&amp;copy;"},
        text_case{"Hellip", "&hellip;", "&amp;hellip;"}, text_case{"Alone", "&", "&amp;"},
        text_case{"Semicolon", "&;", "&amp;;"}, text_case{"InWord", "a&b", "a&amp;b"},
        text_case{"NoSemicolon", "&nbsp", "&amp;nbsp"}, text_case{"AmpCut", "&amp", "&amp;amp"},
        text_case{"UpperCaseName", "&AMP;", "&amp;AMP;"}, text_case{"HashOnly", "&#", "&amp;#"},
        text_case{"HashX", "&#x", "&amp;#x"}, text_case{"DigitsNoSemicolon", "&#12", "&amp;#12"},
        text_case{"SpaceInNumber", "&#1 2;", "&amp;#1 2;"}, text_case{"Sign", "&#-1;", "&amp;#-1;"},
        text_case{"NonAsciiNotAlnum", "&#\xC3\xA9;", "&amp;#\xC3\xA9;"},
        text_case{"Doubled", "&&amp;", "&amp;&amp;"}, text_case{"SpaceAfter", "& b", "&amp; b"}),
    by_name());

// ---- angle brackets and plain bytes ------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Text, InlineRender,
    testing::Values(text_case{"AngleBrackets", "a < b > c", "a &lt; b &gt; c"},
                    text_case{"QuotesStay", "\"x\"", "\"x\""}, text_case{"LoneGt", ">", "&gt;"},
                    text_case{"AroundTag", "<<b>>", "&lt;<b>&gt;</b>"},
                    text_case{"Utf8", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                              "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
                    text_case{"ControlBytes", "\x01\t\x1F\x7F\r", "\x01\t\x1F\x7F\r"},
                    text_case{"InvalidUtf8", "\xFF\xC3(\x80", "\xFF\xC3(\x80"},
                    text_case{"Nul", "a\0b"s, "a\0b"s},
                    text_case{"ClosingBrackets", "a]b]]c", "a]b]]c"},
                    text_case{"Punctuation", "x|y{z}=#%", "x|y{z}=#%"},
                    text_case{"WordsWithH", "hh http https httpx", "hh http https httpx"},
                    text_case{"AlmostUrl", "http:/x https:/x", "http:/x https:/x"},
                    text_case{"LoneBracket", "a [ b", "a [ b"}),
    by_name());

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
    };
    for (const text_case &m : markers) {
        SCOPED_TRACE(m.name);
        for (size_t before = 0; before <= 40; ++before) {
            for (size_t after :
                 {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{33}}) {
                // Plain bytes that never end a URL or start a rule.
                std::string head(before, 'a');
                std::string tail(after, ' ');
                EXPECT_EQ(render_inline(head + m.input + tail), head + m.expected + tail)
                    << "before " << before << ", after " << after;
            }
        }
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
