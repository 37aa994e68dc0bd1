// links_test.cpp - internal links, bracketed external links, bare URLs, the numbering of
// unlabelled links, and the link index.
#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "unit_support.h"

namespace {

using namespace std::string_literals;
using wt_unit::by_name;
using wt_unit::external_link;
using wt_unit::owned_buf;
using wt_unit::render_inline;
using wt_unit::text_case;

// Rendered with a null counter, so every unlabelled link shows [1].
class LinkRender : public testing::TestWithParam<text_case> {};

TEST_P(LinkRender, Html) { EXPECT_EQ(render_inline(GetParam().input), GetParam().expected); }

std::string wiki(const std::string &href, const std::string &text) {
    return "<a href=\"" + href + "\">" + text + "</a>";
}

// ---- internal links ----------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Internal, LinkRender,
    testing::Values(
        text_case{"Plain", "[[Main Page]]", wiki("/wiki/Main_Page", "Main Page")},
        text_case{"InText", "See [[A]].", "See " + wiki("/wiki/A", "A") + "."},
        text_case{"Trimmed", "[[ A | B ]]", wiki("/wiki/A", "B")},
        text_case{"LaterBarsInLabel", "[[A|B|C]]", wiki("/wiki/A", "B|C")},
        text_case{"EmptyTargetWithLabel", "[[ |b]]", wiki("/wiki/", "b")},
        text_case{"Empty", "[[]]", wiki("/wiki/", "")},
        text_case{"EmptyLabel", "[[A|]]", wiki("/wiki/A", "")},
        text_case{"SpacesInsideKept", "[[a  b]]", wiki("/wiki/a__b", "a  b")},
        text_case{"TabNotUnderscored", "[[A\tB]]", wiki("/wiki/A\tB", "A\tB")},
        text_case{"Escaped", "[[A&B]]", wiki("/wiki/A&amp;B", "A&amp;B")},
        text_case{"QuoteAndAngles", "[[A\"<>]]", wiki("/wiki/A&quot;&lt;&gt;", "A\"&lt;&gt;")},
        text_case{"Utf8Target", "[[Caf\xC3\xA9 x]]", wiki("/wiki/Caf\xC3\xA9_x", "Caf\xC3\xA9 x")},
        text_case{"Fragment", "[[#Sec one|x]]", wiki("#Sec_one", "x")},
        text_case{"FragmentOnly", "[[#]]", wiki("#", "#")},
        text_case{"FragmentTrimmed", "[[ #x ]]", wiki("#x", "#x")},
        text_case{"HashInsideTarget", "[[x#y]]", wiki("/wiki/x#y", "x#y")}),
    by_name());

INSTANTIATE_TEST_SUITE_P(
    InternalTrails, LinkRender,
    testing::Values(
        text_case{"Letters", "[[A]]s1", wiki("/wiki/A", "As") + "1"},
        text_case{"LettersAfterLabel", "[[A|x]]yz d", wiki("/wiki/A", "xyz") + " d"},
        text_case{"ApostropheEndsTrail", "[[A]]'s", wiki("/wiki/A", "A") + "'s"},
        text_case{"NonAsciiIsNotALetter", "[[A]]\xC3\xA9", wiki("/wiki/A", "A") + "\xC3\xA9"},
        text_case{"TrailAfterClosedEmphasis", "[[A|'''b]]c", wiki("/wiki/A", "<b>b</b>c")},
        text_case{"BracketAfter", "[[A]]]", wiki("/wiki/A", "A") + "]"},
        text_case{"DoubleBracketAfter", "[[A]]]]", wiki("/wiki/A", "A") + "]]"},
        text_case{"Adjacent", "[[A]][[B]]", wiki("/wiki/A", "A") + wiki("/wiki/B", "B")}),
    by_name());

INSTANTIATE_TEST_SUITE_P(
    InternalLabels, LinkRender,
    testing::Values(
        text_case{"Italic", "[[A|''b'']]", wiki("/wiki/A", "<i>b</i>")},
        text_case{"Tag", "[[A|<b>x</b>]]", wiki("/wiki/A", "<b>x</b>")},
        text_case{"CommentOnly", "[[A|<!-- c -->]]", wiki("/wiki/A", "")},
        text_case{"AroundEmphasisNotContinued", "'''a [[B]] c'''",
                  "<b>a " + wiki("/wiki/B", "B") + " c</b>"},
        text_case{"EmphasisAcrossTheBrackets", "''[[A|b'']]c''",
                  "<i><a href=\"/wiki/A\">b<i></i>c</a></i>"},
        text_case{"ReferenceMustEndInsideLabel", "[[A|&amp]];", wiki("/wiki/A", "&amp;amp") + ";"},
        // Closers beyond the label's end do not count inside it.
        text_case{"CommentCloserOutsideLabel", "[[A|<!--x]]-->", wiki("/wiki/A", "") + "--&gt;"},
        text_case{"NowikiCloserOutsideLabel", "[[A|<nowiki>x]]</nowiki>",
                  wiki("/wiki/A", "&lt;nowiki&gt;x") + "&lt;/nowiki&gt;"},
        text_case{"SpanGtOutsideLabel", "[[A|<span class=x]]>",
                  wiki("/wiki/A", "&lt;span class=x") + "&gt;"},
        text_case{"ApostrophesOutsideLabel", "[[A|b'']]''",
                  wiki("/wiki/A", "b<i></i>") + "<i></i>"},
        text_case{"BareUrlInLabel", "[[A|http://x]]",
                  wiki("/wiki/A", external_link("http://x", "http://x"))},
        text_case{"ExternalInLabel", "[[A|[http://x y] z]]",
                  wiki("/wiki/A", external_link("http://x", "y") + " z")}),
    by_name());

INSTANTIATE_TEST_SUITE_P(
    InternalMalformed, LinkRender,
    testing::Values(
        text_case{"OneClosingBracket", "[[A]", "[[A]"}, text_case{"Unclosed", "[[A", "[[A"},
        text_case{"OpeningOnly", "a[[", "a[["}, text_case{"LoneBracket", "[", "["},
        text_case{"ExternalAfterUnclosed", "[[http://x y]", "[" + external_link("http://x", "y")},
        text_case{"FirstCloserEndsOuter", "[[A|[[B]]]]", wiki("/wiki/A", "[[B") + "]]"},
        text_case{"TripleOpen", "[[[A]]]", wiki("/wiki/[A", "[A") + "]"},
        text_case{"DeepNesting", "[[A|[[B|[[C]]]]]]", wiki("/wiki/A", "[[B|[[C") + "]]]]"},
        text_case{"ClosingInsideComment", "[[a<!-- ]] -->b]]",
                  wiki("/wiki/a&lt;!--", "a") + " --&gt;b]]"}),
    by_name());

// ---- bracketed external links ------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    External, LinkRender,
    testing::Values(
        text_case{"Labelled", "[http://x Example site]", external_link("http://x", "Example site")},
        text_case{"Https", "[https://x y]", external_link("https://x", "y")},
        text_case{"Ftp", "[ftp://x y]", external_link("ftp://x", "y")},
        text_case{"Mailto", "[mailto:x mail]", external_link("mailto:x", "mail")},
        text_case{"UnknownScheme", "[news:x]", "[news:x]"},
        text_case{"UpperCaseScheme", "[HTTP://x]", "[HTTP://x]"},
        text_case{"SlashMissing", "[http:/x y]", "[http:/x y]"},
        text_case{"SchemeCutBySliceEnd", "[http:", "[http:"},
        text_case{"SpaceBeforeScheme", "[ http://x]",
                  "[ " + external_link("http://x", "http://x") + "]"},
        text_case{"UrlHtmlEscaped", "[http://x/?a=1&b=2 y]",
                  external_link("http://x/?a=1&amp;b=2", "y")},
        text_case{"UrlQuoteEscaped", "[http://x\"y z]", external_link("http://x&quot;y", "z")},
        text_case{"SchemeOnly", "[http:// y]", external_link("http://", "y")},
        text_case{"LabelTrimmed", "[http://x   y  ]", external_link("http://x", "y")},
        text_case{"LabelRendered", "[http://x ''y'' &amp; <b>z</b>]",
                  external_link("http://x", "<i>y</i> &amp; <b>z</b>")},
        text_case{"NoTrail", "[http://x y]z", external_link("http://x", "y") + "z"},
        text_case{"InternalInsideLabel", "[http://x [[A]]]",
                  external_link("http://x", "[[A") + "]]"},
        text_case{
            "ExternalInsideLabel", "[http://x a [http://y b]]",
            external_link("http://x", "a [" + external_link("http://y", "http://y") + " b") + "]"},
        text_case{"Unclosed", "[http://x y", "[" + external_link("http://x", "http://x") + " y"}),
    by_name());

// The URL runs to the first space; only when there is none, to the first tab.
INSTANTIATE_TEST_SUITE_P(
    ExternalSeparators, LinkRender,
    testing::Values(
        text_case{"SpaceWinsOverEarlierTab", "[http://a\tb c]", external_link("http://a\tb", "c")},
        text_case{"TabWhenNoSpace", "[http://a\tb]", external_link("http://a", "b")},
        text_case{"TabThenNothing", "[http://a\t]", external_link("http://a", "[1]")},
        text_case{"BarIsNotASeparator", "[http://x|label]", external_link("http://x|label", "[1]")},
        text_case{"OnlySpacesIsNumbered", "[http://x   ]", external_link("http://x", "[1]")},
        text_case{"Numbered", "[http://x]", external_link("http://x", "[1]")},
        text_case{"NumberedThenBracket", "[http://x]]", external_link("http://x", "[1]") + "]"},
        text_case{"MailtoNumbered", "[mailto:]", external_link("mailto:", "[1]")},
        text_case{"CommentLabelTakesNoNumber", "[http://x <!-- c -->]",
                  external_link("http://x", "")}),
    by_name());

// ---- numbering ---------------------------------------------------------------------------------

struct numbering_step {
    std::string input;
    std::string expected;
    int counter_after;
};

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
    int counter = 0;
    for (const numbering_step &s : steps) {
        SCOPED_TRACE(s.input);
        EXPECT_EQ(render_inline(s.input, &counter), s.expected);
        EXPECT_EQ(counter, s.counter_after);
    }
}

TEST(ExternalNumbering, NullCounterShowsOneEveryTime) {
    EXPECT_EQ(render_inline("[http://a] [http://b]"),
              external_link("http://a", "[1]") + " " + external_link("http://b", "[1]"));
    EXPECT_EQ(render_inline("[[A|[http://f] b]] [http://g]"),
              wiki("/wiki/A", external_link("http://f", "[1]") + " b") + " " +
                  external_link("http://g", "[1]"));
}

TEST(ExternalNumbering, ContinuesFromTheCallersValue) {
    int counter = 41;
    EXPECT_EQ(render_inline("[http://x]", &counter), external_link("http://x", "[42]"));
    EXPECT_EQ(counter, 42);
    counter = 9;
    EXPECT_EQ(render_inline("[http://x][http://y]", &counter),
              external_link("http://x", "[10]") + external_link("http://y", "[11]"));
}

// ---- bare URLs ---------------------------------------------------------------------------------

std::string bare(const std::string &url) { return external_link(url, url); }

INSTANTIATE_TEST_SUITE_P(
    Bare, LinkRender,
    testing::Values(
        text_case{"TrailingPunctuationAndAmpersandKept", "see http://x/a?b=1&c=2.",
                  "see " + bare("http://x/a?b=1&c=2.")},
        text_case{"Https", "https://x/y", bare("https://x/y")},
        text_case{"GluedToWord", "xhttp://y", "x" + bare("http://y")},
        text_case{"AfterHttpWord", "httphttp://x", "http" + bare("http://x")},
        text_case{"FtpIsText", "ftp://x", "ftp://x"},
        text_case{"UpperCaseIsText", "HTTP://x", "HTTP://x"},
        text_case{"ApostrophesKept", "http://x''y''", bare("http://x''y''")},
        text_case{"ApostrophesInsideBold", "'''http://x'''", "<b>" + bare("http://x'''") + "</b>"},
        text_case{"QuoteEnds", "http://x\"y", bare("http://x") + "\"y"},
        text_case{"SchemeAlone", "http://", bare("http://")},
        text_case{"SecureSchemeAlone", "https://", bare("https://")},
        text_case{"SecureCut", "https:/", "https:/"}, text_case{"Cut", "http:/", "http:/"},
        text_case{"EntityKeptAsWritten", "http://x&amp;y", bare("http://x&amp;y")},
        text_case{"TagAfter", "http://a<b>c</b>", bare("http://a") + "<b>c</b>"},
        text_case{"Two", "http://x http://y", bare("http://x") + " " + bare("http://y")},
        text_case{"Utf8Continues", "http://x/\xC3\xA9 z", bare("http://x/\xC3\xA9") + " z"}),
    by_name());

struct terminator_case {
    const char *name;
    char byte;
    std::string rendered;  // how the byte renders as text afterwards
};

TEST(BareUrl, EndsAtWhitespaceControlAndDelimiters) {
    const terminator_case cases[] = {
        {"space", ' ', " "},  {"tab", '\t', "\t"},      {"line feed", '\n', "\n"},
        {"cr", '\r', "\r"},   {"0x01", '\x01', "\x01"}, {"0x1F", '\x1F', "\x1F"},
        {"nul", '\0', "\0"s}, {"lt", '<', "&lt;"},      {"gt", '>', "&gt;"},
        {"quote", '"', "\""}, {"open", '[', "["},       {"close", ']', "]"},
    };
    for (const terminator_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string input = "http://a"s + c.byte + "b";
        EXPECT_EQ(render_inline(input), bare("http://a") + c.rendered + "b");
    }
}

TEST(BareUrl, OtherBytesContinueIt) {
    for (char byte :
         {'\x7F', '\x80', '\xFF', '|', '&', '\'', '{', '}', '`', '#', '%', '.', ',', ')'}) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(byte)));
        std::string url = "http://a"s + byte + "b";
        EXPECT_EQ(render_inline(url + " "), bare(url) + " ");
    }
}

// ---- the link index ----------------------------------------------------------------------------

std::string links_json(const std::string &document) {
    owned_buf out(1024);
    EXPECT_EQ(wt_extract_links_json(document.c_str(), out.get()), 1);
    return out.str();
}

class LinksJson : public testing::TestWithParam<text_case> {};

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

INSTANTIATE_TEST_SUITE_P(
    Index, LinksJson,
    testing::Values(text_case{"Empty", "", "[]"},
                    text_case{"NoLinks", "plain text, [http://x y] and http://z", "[]"},
                    text_case{"TwoLinks", "[[A]] and [[B|c]]",
                              R"([{"target":"A","text":"A"},{"target":"B","text":"c"}])"},
                    text_case{"Trimmed", "[[ A | B ]]", R"([{"target":"A","text":"B"}])"},
                    text_case{"LaterBars", "[[A|B|C]]", R"([{"target":"A","text":"B|C"}])"},
                    text_case{"FragmentKept", "[[#Sec]]", R"([{"target":"#Sec","text":"#Sec"}])"},
                    text_case{"TrailNotAdded", "[[Main Page]]s",
                              R"([{"target":"Main Page","text":"Main Page"}])"},
                    text_case{"Repeated", "[[A]] [[A]]",
                              R"([{"target":"A","text":"A"},{"target":"A","text":"A"}])"},
                    text_case{"Adjacent", "[[A]][[B]]",
                              R"([{"target":"A","text":"A"},{"target":"B","text":"B"}])"},
                    text_case{"RawMarkup", "[[A|''b'' <i>c</i> &amp;]]",
                              R"([{"target":"A","text":"''b'' <i>c</i> &amp;"}])"},
                    text_case{"Utf8", "[[Caf\xC3\xA9]]",
                              "[{\"target\":\"Caf\xC3\xA9\",\"text\":\"Caf\xC3\xA9\"}]"}),
    by_name());

INSTANTIATE_TEST_SUITE_P(
    IndexEscaping, LinksJson,
    testing::Values(
        text_case{"SpansLines", "[[a\nb]]", R"([{"target":"a\nb","text":"a\nb"}])"},
        text_case{"CrLfInside", "[[a\r\nb]]", R"([{"target":"a\r\nb","text":"a\r\nb"}])"},
        text_case{"QuoteBackslash", "[[x\"y\\z]]", R"([{"target":"x\"y\\z","text":"x\"y\\z"}])"},
        text_case{"Tab", "[[a\tb]]", R"([{"target":"a\tb","text":"a\tb"}])"},
        text_case{"ControlInside",
                  "[[a\x01"
                  "b]]",
                  R"([{"target":"a\u0001b","text":"a\u0001b"}])"},
        text_case{"ControlAtEndsTrimmedDelKept",
                  "[[ \x01"
                  "a\x7F ]]",
                  "[{\"target\":\"a\x7F\",\"text\":\"a\x7F\"}]"}),
    by_name());

INSTANTIATE_TEST_SUITE_P(
    IndexEmpty, LinksJson,
    testing::Values(text_case{"Empty", "[[]]", R"([{"target":"","text":""}])"},
                    text_case{"BarAndSpaces", "[[ | ]]", R"([{"target":"","text":""}])"},
                    text_case{"EmptyText", "[[a|]]", R"([{"target":"a","text":""}])"},
                    text_case{"SpaceThenExtraBracket", "[[ ]]]", R"([{"target":"","text":""}])"}),
    by_name());

INSTANTIATE_TEST_SUITE_P(
    IndexBrackets, LinksJson,
    testing::Values(text_case{"TripleOpen", "[[[a]]", R"([{"target":"[a","text":"[a"}])"},
                    text_case{"SingleCloseInside", "[[a]b]]", R"([{"target":"a]b","text":"a]b"}])"},
                    text_case{"OneClose", "[[a]", "[]"}, text_case{"Unclosed", "[[a", "[]"},
                    text_case{"NestedEndsAtFirstCloser", "[[A|see [[B]]]]",
                              R"([{"target":"A","text":"see [[B"}])"},
                    text_case{"UnclosedThenLink", "[[a [[b]]",
                              R"([{"target":"a [[b","text":"a [[b"}])"}),
    by_name());

INSTANTIATE_TEST_SUITE_P(
    IndexCommentsNowiki, LinksJson,
    testing::Values(
        text_case{"CommentHides", "<!-- [[A]] -->[[B]]", R"([{"target":"B","text":"B"}])"},
        text_case{"UnclosedCommentHidesNothing", "<!-- [[A]]", R"([{"target":"A","text":"A"}])"},
        text_case{"CommentSpansLines", "<!-- a\n[[B]] -->", "[]"},
        text_case{"OpeningDoesNotCloseItself", "<!-->[[A]]-->", "[]"},
        text_case{"EmptyComment", "<!---->[[A]]", R"([{"target":"A","text":"A"}])"},
        text_case{"LinkAfterUnclosedComment", "[[A]]<!--[[B]]",
                  R"([{"target":"A","text":"A"},{"target":"B","text":"B"}])"},
        text_case{"NowikiHides", "<nowiki>[[A]]</nowiki>", "[]"},
        text_case{"UnclosedNowikiHidesNothing", "<nowiki>[[A]]", R"([{"target":"A","text":"A"}])"},
        text_case{"UpperCaseNowiki", "<NOWIKI>[[A]]</NOWIKI>", R"([{"target":"A","text":"A"}])"},
        text_case{"NowikiSpansLines", "<nowiki>\n[[A]]\n</nowiki>[[B]]",
                  R"([{"target":"B","text":"B"}])"},
        text_case{"StrayNowikiCloser", "<nowiki>a</nowiki>[[A]]</nowiki>",
                  R"([{"target":"A","text":"A"}])"},
        text_case{"CommentThenNowiki", "<!-- x --><nowiki>[[A]]</nowiki>[[B]]",
                  R"([{"target":"B","text":"B"}])"},
        text_case{"MarkersInsideLinkAreBytes", "[[a<!-- ]] -->b]]",
                  R"([{"target":"a<!--","text":"a<!--"}])"},
        text_case{"NowikiInsideLink", "[[a<nowiki>]]</nowiki>",
                  R"([{"target":"a<nowiki>","text":"a<nowiki>"}])"},
        text_case{"OpeningsAlone", "<!--<nowiki>", "[]"}),
    by_name());

TEST(LinksJson, NullDocumentAndNullOutput) {
    owned_buf out(16);
    EXPECT_EQ(wt_extract_links_json(nullptr, out.get()), 1);
    EXPECT_EQ(out.str(), "[]");
    EXPECT_EQ(wt_extract_links_json("[[A]]", nullptr), 0);
    EXPECT_EQ(wt_extract_links_json(nullptr, nullptr), 0);
}

TEST(LinksJson, AppendsAfterExistingContents) {
    owned_buf out(16);
    ASSERT_EQ(wt_buf_append_str(out.get(), "X"), 1);
    EXPECT_EQ(wt_extract_links_json("[[A]]", out.get()), 1);
    EXPECT_EQ(out.str(), R"(X[{"target":"A","text":"A"}])");
}

TEST(LinksJson, DecodedValuesAreTheRawBytes) {
    nlohmann::json parsed =
        nlohmann::json::parse(links_json("[[ x\"y\\z\t\x01w | a\nb\r ]] [[#F]]"));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0]["target"], "x\"y\\z\t\x01w");
    EXPECT_EQ(parsed[0]["text"], "a\nb");
    EXPECT_EQ(parsed[1]["target"], "#F");
    EXPECT_EQ(parsed[1]["text"], "#F");
}

}  // namespace
