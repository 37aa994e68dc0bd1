// index_cases.h - the two JSON indexes as tables: a document and the exact JSON it gives.
// tests/unit runs each row through the worker, tests/api through the export.
#pragma once

#include <string>
#include <vector>

#include "text_case.h"

namespace index_cases {

using namespace std::string_literals;

inline std::vector<text_case> headings() {
    return {
        text_case{"Empty", "", "[]"},
        text_case{"NoHeadings", "plain\n* list\n\n ==indented==\n==A==b", "[]"},
        text_case{"TwoLevels", "=A=\n==B==",
                  R"([{"level":1,"text":"A","anchor":"A"},{"level":2,"text":"B","anchor":"B"}])"},
        text_case{
            "Example", "== Early life ==\ntext\n=== A & B ===",
            R"([{"level":2,"text":"Early life","anchor":"Early_life"},{"level":3,"text":"A & B","anchor":"A_B"}])"},
        text_case{"TrailingSpacesAndCrLf", "== A ==  \r\nx",
                  R"([{"level":2,"text":"A","anchor":"A"}])"},
        text_case{"CrLfDocument", "==A==\r\n\r\n===B===\r\n",
                  R"([{"level":2,"text":"A","anchor":"A"},{"level":3,"text":"B","anchor":"B"}])"},
        text_case{"EmptyHeading", "= =", R"([{"level":1,"text":"","anchor":""}])"},
        text_case{"OneSignIsText", "=", "[]"},
        text_case{"TwoSigns", "==", R"([{"level":1,"text":"","anchor":""}])"},
        text_case{"ThreeSigns", "===", R"([{"level":1,"text":"=","anchor":"="}])"},
        text_case{"FiveSigns", "=====", R"([{"level":2,"text":"=","anchor":"="}])"},
        text_case{"TwelveSigns", std::string(12, '='), R"([{"level":6,"text":"","anchor":""}])"},
        text_case{"ThirteenSigns", std::string(13, '='),
                  R"([{"level":6,"text":"=","anchor":"="}])"},
        text_case{"CappedLevel", "=======A=======", R"([{"level":6,"text":"=A=","anchor":"=A="}])"},
        // Text and anchor alike are UTF-8: an ill-formed byte is U+FFFD in both.
        text_case{"IllFormedUtf8", "== a\xff b\xc3 ==",
                  "[{\"level\":2,\"text\":\"a\xEF\xBF\xBD "
                  "b\xEF\xBF\xBD\",\"anchor\":\"a\xEF\xBF\xBD_b\xEF\xBF\xBD\"}]"},
        text_case{"SurplusOpeningSignsStay",
                  "===A==", R"([{"level":2,"text":"=A","anchor":"=A"}])"},
        text_case{"SurplusClosingSignsStay",
                  "==A===", R"([{"level":2,"text":"A=","anchor":"A="}])"},
        text_case{"SpacesCollapse", "==  Hello   World  ==",
                  R"([{"level":2,"text":"Hello   World","anchor":"Hello_World"}])"},
        text_case{"UnderscoresCollapse",
                  "==_a__b_==", R"([{"level":2,"text":"_a__b_","anchor":"a_b"}])"},
        text_case{"TabInARun", "==a \t_ b==", R"([{"level":2,"text":"a \t_ b","anchor":"a_b"}])"},
        text_case{"DroppedBytesAtTheStart",
                  "==\"_x'==", R"([{"level":2,"text":"\"_x'","anchor":"x"}])"},
        text_case{"AngleBracketsVanish",
                  "==<b>x</b>==", R"([{"level":2,"text":"<b>x</b>","anchor":"bx/b"}])"},
        text_case{"PercentAndHashStay", "==50% #1 | [x]==",
                  R"([{"level":2,"text":"50% #1 | [x]","anchor":"50%_#1_|_[x]"}])"},
        text_case{"QuoteAndBackslash",
                  "==a\"b\\c==", R"([{"level":2,"text":"a\"b\\c","anchor":"ab\\c"}])"},
        text_case{"CrInside", "==a\rb==", R"([{"level":2,"text":"a\rb","anchor":"a\rb"}])"},
        text_case{"ControlInside",
                  "==a\x01"
                  "b==",
                  R"([{"level":2,"text":"a\u0001b","anchor":"a\u0001b"}])"},
        text_case{"ControlAtEndsDelKept",
                  "==\x01"
                  "A\x7F==",
                  "[{\"level\":2,\"text\":\"A\x7F\",\"anchor\":\"A\x7F\"}]"},
        text_case{"MarkupListedRaw", "== ''x'' [[L|y]] <b>z</b> ==",
                  R"([{"level":2,"text":"''x'' [[L|y]] <b>z</b>","anchor":"x_[[L|y]]_bz/b"}])"},
        text_case{"InsideMultiLineComment", "<!--\n==A==\n-->",
                  R"([{"level":2,"text":"A","anchor":"A"}])"},
        text_case{"Utf8", "== Caf\xC3\xA9 cr\xC3\xA8me ==",
                  "[{\"level\":2,\"text\":\"Caf\xC3\xA9 "
                  "cr\xC3\xA8me\",\"anchor\":\"Caf\xC3\xA9_cr\xC3\xA8me\"}]"},
        text_case{"LongText", "== " + std::string(300, 'a') + " b ==",
                  R"([{"level":2,"text":")" + std::string(300, 'a') + R"( b","anchor":")" +
                      std::string(300, 'a') + R"(_b"}])"}};
}

inline std::vector<text_case> links() {
    return {text_case{"Empty", "", "[]"},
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
                      "[{\"target\":\"Caf\xC3\xA9\",\"text\":\"Caf\xC3\xA9\"}]"}};
}

inline std::vector<text_case> links_escaping() {
    return {
        // JSON is always UTF-8: ill-formed bytes become U+FFFD, one per maximal subpart.
        text_case{"InvalidByte", "[[\xff]]",
                  "[{\"target\":\"\xEF\xBF\xBD\",\"text\":\"\xEF\xBF\xBD\"}]"},
        text_case{"TruncatedSequence", "[[a\xe2\x82|b\xe2\x82\xac]]",
                  "[{\"target\":\"a\xEF\xBF\xBD\",\"text\":\"b\xE2\x82\xAC\"}]"},
        text_case{"EncodedSurrogate", "[[\xed\xa0\x80]]",
                  "[{\"target\":\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\",\"text\":"
                  "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}]"},
        text_case{"OverlongAndBeyondRange", "[[\xc0\xaf|\xf4\x90\x80\x80]]",
                  "[{\"target\":\"\xEF\xBF\xBD\xEF\xBF\xBD\",\"text\":"
                  "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}]"},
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
                  "[{\"target\":\"a\x7F\",\"text\":\"a\x7F\"}]"}};
}

inline std::vector<text_case> links_empty() {
    return {text_case{"Empty", "[[]]", R"([{"target":"","text":""}])"},
            text_case{"BarAndSpaces", "[[ | ]]", R"([{"target":"","text":""}])"},
            text_case{"EmptyText", "[[a|]]", R"([{"target":"a","text":""}])"},
            text_case{"SpaceThenExtraBracket", "[[ ]]]", R"([{"target":"","text":""}])"}};
}

inline std::vector<text_case> links_brackets() {
    return {text_case{"TripleOpen", "[[[a]]", R"([{"target":"[a","text":"[a"}])"},
            text_case{"SingleCloseInside", "[[a]b]]", R"([{"target":"a]b","text":"a]b"}])"},
            text_case{"OneClose", "[[a]", "[]"},
            text_case{"Unclosed", "[[a", "[]"},
            text_case{"NestedEndsAtFirstCloser", "[[A|see [[B]]]]",
                      R"([{"target":"A","text":"see [[B"}])"},
            text_case{"UnclosedThenLink", "[[a [[b]]", R"([{"target":"a [[b","text":"a [[b"}])"}};
}

inline std::vector<text_case> links_comments_nowiki() {
    return {
        text_case{"CommentHides", "<!-- [[A]] -->[[B]]", R"([{"target":"B","text":"B"}])"},
        text_case{"UnclosedCommentHidesNothing", "<!-- [[A]]", R"([{"target":"A","text":"A"}])"},
        text_case{"CommentSpansLines", "<!-- a\n[[B]] -->", "[]"},
        text_case{"OpeningDoesNotCloseItself", "<!-->[[A]]-->", "[]"},
        text_case{"OpeningAloneHidesNothing", "<!-->[[A]]", R"([{"target":"A","text":"A"}])"},
        // The nowiki section is found by its own search, not by the comment's.
        text_case{"UnclosedCommentThenNowiki", "<!--<nowiki>[[A]]</nowiki>[[B]]",
                  R"([{"target":"B","text":"B"}])"},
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
        text_case{"OpeningsAlone", "<!--<nowiki>", "[]"}};
}

}  // namespace index_cases
