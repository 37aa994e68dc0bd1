// wiki_rules_test.cpp - the wiki's link and block rules, which the page library renders with: each
// table gives the wiki's output for inputs where it differs from the core's. Inputs that render
// the same under both rules are the core's tables' business.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "page_contract/wt_page_contract.h"
#include "unit_support.h"

namespace {

using wt_unit::by_name;
using wt_unit::cat;
using wt_unit::owned_buf;
using wt_unit::repeat;
using wt_unit::same_text;
using wt_unit::text_case;

std::string wiki_inline(const std::string &text) {
    render_run run = {rule_set::wiki, true, 0};
    return wt_unit::parse_inline_internal(text, &run);
}

std::string wiki_document(const std::string &text) {
    owned_buf out;
    EXPECT_EQ(wt_render_html(text.c_str(), rule_set::wiki, out.get()), 1);
    return out.str();
}

std::string free_link(const std::string &url) {
    return "<a href=\"" + url + "\" class=\"external free\" rel=\"nofollow\">" + url + "</a>";
}

class WikiInline : public testing::TestWithParam<text_case> {};

TEST_P(WikiInline, Html) { EXPECT_EQ(wiki_inline(GetParam().input), GetParam().expected); }

// ---- internal links ----------------------------------------------------------------------------

const std::vector<text_case> &wiki_internal_links() {
    static const std::vector<text_case> cases = {
        {"TrailIsLowerCaseOnly", "[[A]]bc [[A]]Bc",
         "<a href=\"/wiki/A\">Abc</a> <a href=\"/wiki/A\">A</a>Bc"},
        // An unpiped link shows its target as text: no emphasis, references kept.
        {"UnpipedTargetIsText", "[[d''e]] [[Bu&#103;1]] [[A & B]]",
         "<a href=\"/wiki/d''e\">d''e</a> <a href=\"/wiki/Bu&amp;#103;1\">Bu&#103;1</a> "
         "<a href=\"/wiki/A_&amp;_B\">A &amp; B</a>"},
        {"LeadingColonLeavesTheText", "[[:Category:X]]",
         "<a href=\"/wiki/:Category:X\">Category:X</a>"},
        {"SecondLeadingColon", "[[::es:X]] [[: :X]]", "[[::es:X]] [[: :X]]"},
        {"PipedLabelIsMarkup", "[[A|''b'']]", "<a href=\"/wiki/A\"><i>b</i></a>"},
        // A byte no title holds makes the brackets text.
        {"BraceInTarget", "[[a}b]]", "[[a}b]]"},
        {"NewlineInTarget", "[[a\nb]]", "[[a\nb]]"},
        {"EmptyLabelAfterPipe", "[[A|]]", "[[A|]]"},
        {"SpaceLabel", "[[A| ]]", "<a href=\"/wiki/A\"> </a>"},
        {"EmptyTarget", "[[ |x]]", "[[ |x]]"},
        // The wiki opens at the first pair of a run: three brackets are no link, four are one.
        {"ThreeBrackets", "[[[A]]]", "[[[A]]]"},
        {"FourBrackets", "[[[[A]]]]", "[[<a href=\"/wiki/A\">A</a>]]"},
        {"LabelKeepsItsBracket", "[[A|[b]]]", "<a href=\"/wiki/A\">[b]</a>"},
        // A URL in double brackets is an external link in single ones.
        {"UrlTarget", "[[http://x.example y]]",
         "[<a href=\"http://x.example\" class=\"external text\" rel=\"nofollow\">y</a>]"},
        {"ProtocolRelativeTarget", "[[//x.example]]",
         "[<a href=\"//x.example\" class=\"external autonumber\" rel=\"nofollow\">[1]</a>]"},
        // No label holds "[[": the inner link is the link, the outer brackets text.
        {"LinkInALabel", "[[A|[[B]]]] [[A|x [[B]] y]]",
         "[[A|<a href=\"/wiki/B\">B</a>]] [[A|x <a href=\"/wiki/B\">B</a> y]]"},
        // The wiki reads the closer once nowiki and the allowed tags are set aside.
        {"CloserInNowikiOrTag", "[[A|<nowiki>x ]] [[y</nowiki>]] [[A|<span title=\"]]\">b</span>]]",
         "<a href=\"/wiki/A\">x ]] [[y</a> <a href=\"/wiki/A\"><span title=\"]]\">b</span></a>"},
        {"NoUrlInALabel", "[[A|[http://x.example y] http://z.example]]",
         "<a href=\"/wiki/A\">[http://x.example y] http://z.example</a>"},
        // Without a closer the wiki writes an escaped target back decoded.
        {"UnclosedEscapedTarget", "[[#%3Cb%3E|x [[%41|y", "[[#&lt;b&gt;|x [[A|y"},
    };
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Internal, WikiInline, testing::ValuesIn(wiki_internal_links()), by_name());

// ---- bracketed external links ------------------------------------------------------------------

const std::vector<text_case> &wiki_external_links() {
    static const std::vector<text_case> cases = {
        {"LabelledNumberedAndFreeClasses",
         "[http://a.example x] [http://b.example] http://c.example",
         "<a href=\"http://a.example\" class=\"external text\" rel=\"nofollow\">x</a> "
         "<a href=\"http://b.example\" class=\"external autonumber\" rel=\"nofollow\">[1]</a> " +
             free_link("http://c.example")},
        {"ProtocolRelative", "[//a.example/ T]",
         "<a href=\"//a.example/\" class=\"external text\" rel=\"nofollow\">T</a>"},
        {"WikiSchemeAnyCase", "[News:a.b c] [IRC://h/x y]",
         "<a href=\"News:a.b\" class=\"external text\" rel=\"nofollow\">c</a> "
         "<a href=\"IRC://h/x\" class=\"external text\" rel=\"nofollow\">y</a>"},
        {"UnknownScheme", "[javascript:x y] [gopher:x]", "[javascript:x y] [gopher:x]"},
        {"SchemeAlone", "[http:// x]", "[http:// x]"},
        // The label is the rest of the URL's line: a newline leaves a bare URL in brackets.
        {"NewlineEndsTheLabel", "[http://a.example/ b\nc]",
         cat("[", free_link("http://a.example/"), " b\nc]")},
        // The address as the wiki cleans it: references decoded, then the bytes a URL cannot
        // hold escaped ('+' for a space), and what international hosts ignore dropped there.
        {"ReferencesInTheUrlDecoded", "[http://x&amp;y] [http://a/?b&#61;c]",
         "<a href=\"http://x&amp;y\" class=\"external autonumber\" rel=\"nofollow\">[1]</a> "
         "<a href=\"http://a/?b=c\" class=\"external autonumber\" rel=\"nofollow\">[2]</a>"},
        {"UnsafeBytesEscaped", "[http://a/&#x20;&#x5B;&quot;&#9;|x y]",
         "<a href=\"http://a/+%5B%22%09%7Cx\" class=\"external text\" rel=\"nofollow\">y</a>"},
        {"IgnoredCharactersLeaveTheHostOnly", "[http://e&zwnj;x&#xAD;ample.com/a&zwnj;b]",
         "<a href=\"http://example.com/a\xE2\x80\x8C"
         "b\" class=\"external autonumber\" rel=\"nofollow\">[1]</a>"},
        // The same cleaning when the address holds no reference at all.
        {"RawBytesCleanedWithoutReferences",
         "[http://e\xE2\x80\x8Cx\xC2\xAD"
         "ample.com/a\xE2\x80\x8C"
         "b|c y] [http://[::1]/|x z]",
         "<a href=\"http://example.com/a\xE2\x80\x8C"
         "b%7Cc\" class=\"external text\" rel=\"nofollow\">y</a> "
         "<a href=\"http://[::1]/%7Cx\" class=\"external text\" rel=\"nofollow\">z</a>"},
        {"BracketedIpv6Host", "[http://[::1]:80/x y] [http://[x] y]",
         "<a href=\"http://[::1]:80/x\" class=\"external text\" rel=\"nofollow\">y</a> "
         "[http://[x] y]"},
        {"BracketEndsTheUrl", "[http://a.example/1[2]",
         "<a href=\"http://a.example/1\" class=\"external text\" rel=\"nofollow\">[2</a>"},
        // An internal link in the label closes the external one; the rest follows as text.
        {"InternalLinkInTheLabel",
         "[http://a.example x [[B]] y http://c.example] [http://a.example [[B]]]",
         "<a href=\"http://a.example\" class=\"external text\" rel=\"nofollow\">x </a>"
         "<a href=\"/wiki/B\">B</a> y http://c.example "
         "<a href=\"http://a.example\" class=\"external text\" rel=\"nofollow\"></a>"
         "<a href=\"/wiki/B\">B</a>"},
        {"CloserInNowikiOrTag",
         "[http://a.example <nowiki>b]</nowiki>] [http://a.example <span title=\"[c]\">d</span>]",
         "<a href=\"http://a.example\" class=\"external text\" rel=\"nofollow\">b]</a> "
         "<a href=\"http://a.example\" class=\"external text\" rel=\"nofollow\">"
         "<span title=\"[c]\">d</span></a>"},
        {"ApostrophesEndTheUrl", "[http://a.example/x''y'' z]",
         "<a href=\"http://a.example/x\" class=\"external text\" rel=\"nofollow\"><i>y</i> z</a>"},
    };
    return cases;
}
INSTANTIATE_TEST_SUITE_P(External, WikiInline, testing::ValuesIn(wiki_external_links()), by_name());

// ---- bare URLs ---------------------------------------------------------------------------------

const std::vector<text_case> &wiki_bare_urls() {
    static const std::vector<text_case> cases = {
        {"TrailingPunctuation",
         "http://a.example, http://a.example; http://a.example. "
         "http://a.example:! http://a.example? http://a.example\\",
         free_link("http://a.example") + ", " + free_link("http://a.example") + "; " +
             free_link("http://a.example") + ". " + free_link("http://a.example") + ":! " +
             free_link("http://a.example") + "? " + free_link("http://a.example") + "\\"},
        {"InnerPunctuationStays", "http://a.example/b.c,d", free_link("http://a.example/b.c,d")},
        {"ParenWithoutOpener", "(http://a.example/b)",
         cat("(", free_link("http://a.example/b"), ")")},
        {"ParenWithOpener", "http://a.example/(b)", free_link("http://a.example/(b)")},
        // A Unicode space ends an address, bare or bracketed, and is none of the label; other
        // characters beyond ASCII are the address's.
        {"UnicodeSpaceEnds",
         "http://a.example/\u00e9\u3000x [http://a.example/\u2009y] http://b.example/\u00a0z",
         free_link("http://a.example/\u00e9") + "\u3000x " +
             "<a href=\"http://a.example/\" class=\"external text\" rel=\"nofollow\">y</a> " +
             free_link("http://b.example/") + "\u00a0z"},
        {"ReferenceKeepsItsSemicolon", "http://a.example/&amp; http://a.example/&#38;;",
         free_link("http://a.example/&amp;") + " " + free_link("http://a.example/&amp;") + ";"},
        {"EscapedAngleAndSpaceEnd",
         "http://a.example/x&lt;y http://a.example/x&nbsp;y "
         "http://a.example/x&#x3C;y http://a.example/x&#160;y",
         // The references after the URL as the wiki writes them: named ones numeric, hex lower.
         free_link("http://a.example/x") + "&lt;y " + free_link("http://a.example/x") + "&#160;y " +
             free_link("http://a.example/x") + "&#x3c;y " + free_link("http://a.example/x") +
             "&#160;y"},
        {"ShowsTheCleanAddress", "http://e&zwnj;xample.com/?a&#x5B;&amp;",
         free_link("http://example.com/?a%5B&amp;")},
        // Every scheme of the wiki's, in any case, after a byte that is no word's.
        {"OtherSchemes", "ftp://a.example/x (news:alt.x) mailto:a@b.c HttP://A.example/",
         cat(free_link("ftp://a.example/x"), " (", free_link("news:alt.x"), ") ",
             free_link("mailto:a@b.c"), " ", free_link("HttP://A.example/"))},
        {"SchemeInsideAWordOrAlone", "xnews:y 9ftp://a abc:def news: [[x]]news:z",
         "xnews:y 9ftp://a abc:def news: <a href=\"/wiki/x\">xnews</a>:z"},
        {"InsideAWord", "xhttp://a.example", "xhttp://a.example"},
        {"AfterALetterOrASymbolBeyondAscii",
         "gr\xC3\xB6\xC3\x9Fhttp://a.example \xEC\x82\xAC\xEC\xA7\x84http://a.example "
         "\xF0\x9F\x92\xA9http://a.example \xE2\x80\x94http://a.example",
         "gr\xC3\xB6\xC3\x9Fhttp://a.example \xEC\x82\xAC\xEC\xA7\x84http://a.example "
         "\xF0\x9F\x92\xA9" +
             free_link("http://a.example") + " \xE2\x80\x94" + free_link("http://a.example")},
        {"OnlyPunctuation", "http://.", "http://."},
        // Two apostrophes are emphasis, which ends the address; one is the address's.
        {"ApostrophesEnd",
         "news:'a'b''c'' ''"
         "'News:''"
         "' x",
         cat(free_link("news:'a'b"), "<i>c</i> <b>News:</b> x")},
    };
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Bare, WikiInline, testing::ValuesIn(wiki_bare_urls()), by_name());

// ---- blocks ------------------------------------------------------------------------------------

class WikiDocument : public testing::TestWithParam<text_case> {};

TEST_P(WikiDocument, Html) { EXPECT_EQ(wiki_document(GetParam().input), GetParam().expected); }

const std::vector<text_case> &wiki_blocks() {
    static const std::vector<text_case> cases = {
        {"IndentedLinesRenderMarkup", " a ''b''\n [[C]] <span>d\n e</span>",
         "<pre>a <i>b</i>\n<a href=\"/wiki/C\">C</a> <span>d\ne</span></pre>\n"},
        {"IndentedLineClosesItsTags", " <span>a\nb", "<pre><span>a</span></pre>\n<p>b</p>\n"},
        // The rule takes the dashes and leaves the rest of the line beside it.
        {"RuleThenText", "---- Foo\n------''b''", "<hr /><p> Foo</p>\n<hr /><p><i>b</i></p>\n"},
        // A final line feed ends in an empty line: two blank lines make an empty line's break.
        {"FinalLineFeedIsALine", "\n", "<p><br /></p>\n"},
        {"BlankLineThenFinalLineFeed", "a\n\n", "<p>a</p>\n<p><br /></p>\n"},
        {"OneFinalLineFeed", "a\n", "<p>a</p>\n"},
        // Text directly in a quotation stands in a paragraph, in a heading too (without the
        // page's hook the id comes from the source).
        {"QuotationInHeading", "==<blockquote>q</blockquote>==",
         "<h2 id=\"blockquoteq/blockquote\"><blockquote><p>q</p></blockquote></h2>\n"},
        // A heading needs a sign of text: a line of signs gives each run (k - 1) div 2.
        {"HeadingsOfSignsOnly",
         "==\n====\n=====", "<p>==</p>\n<h1 id=\"==\">==</h1>\n<h2 id=\"=\">=</h2>\n"},
        // Lists: every level's item stays open, deeper levels nest inside it.
        {"Indentation", ":a\n::b\n:::c",
         "<dl><dd>a\n<dl><dd>b\n<dl><dd>c</dd></dl></dd></dl></dd></dl>\n"},
        {"MissingFirstLevel", "::b", "<dl><dd><dl><dd>b</dd></dl></dd></dl>\n"},
        {"TermThenDefinitions", ";x\n:a\n:b", "<dl><dt>x</dt>\n<dd>a</dd>\n<dd>b</dd></dl>\n"},
        {"TermThenNestedDefinition", ";t\n::d",
         "<dl><dt>t</dt>\n<dd>\n<dl><dd>d</dd></dl></dd></dl>\n"},
        {"BulletInDefinition", ":a\n:*b", "<dl><dd>a\n<ul><li>b</li></ul></dd></dl>\n"},
        {"DefinitionInBullet", "*a\n*:b\n*c",
         "<ul><li>a\n<dl><dd>b</dd></dl></li>\n<li>c</li></ul>\n"},
        {"SiblingsAndKinds", "*a\n*b\n#c",
         "<ul><li>a</li>\n<li>b</li></ul>\n<ol><li>c</li></ol>\n"},
        // A term splits at its first colon outside a link, a URL and a tag.
        {"TermSplits", ";a : b", "<dl><dt>a</dt>\n<dd>b</dd></dl>\n"},
        {"TermColonInLink", ";[[H:F]]:d",
         "<dl><dt><a href=\"/wiki/H:F\">H:F</a></dt>\n<dd>d</dd></dl>\n"},
        {"TermColonInUrl", ";http://a.example/ :d",
         cat("<dl><dt>", free_link("http://a.example/"), "</dt>\n<dd>d</dd></dl>\n")},
        {"TermColonInTag", ";<span title=\"a:b\">c</span>",
         "<dl><dt><span title=\"a:b\">c</span></dt></dl>\n"},
        {"TermColonInElement", ";<span>a:b</span>:c",
         "<dl><dt><span>a:b</span></dt>\n<dd>c</dd></dl>\n"},
        // The term splits where its ';' opens; the levels after it open in the definition.
        {"TermSplitsWhereItOpens", ";*;a:b:c",
         "<dl><dt>a</dt>\n<dd><ul><li><dl><dt>b</dt>\n<dd>c</dd></dl></li></ul></dd></dl>\n"},
        // Each level closes the item it opened, a term or a definition.
        {"TermsCloseAsTerms", ";*;a\n;b",
         "<dl><dt><ul><li><dl><dt>a</dt></dl></li></ul></dt></dl>\n<dl><dt>b</dt></dl>\n"},
        // One flag says whether the open definition item is a term, so a closing tag can name
        // an outer item: that item closes with everything inside it, as a browser reads it.
        {"CloseNamesAnOuterDefinition", "*;*;;a:b\n*;c",
         "<ul><li><dl><dt>a</dt>\n<dd><ul><li><dl><dt><dl><dt>b</dt></dl></dt></dl></li></ul></dd>"
         "</dl></li></ul>\n<dl><dt>c</dt></dl>\n"},
        {"TermThenDefinitionOnTheLine", ";a:b\n:c",
         "<dl><dt>a</dt>\n<dd>b</dd>\n<dd>c</dd></dl>\n"},
        // An item tag directly in a bullet's item ends it, and the last one takes its place (the
        // deeper levels nest in it); one closed before more content stays nested; a definition
        // holds an item as it is.
        {"ItemTagTakesTheItemsPlace", "*a\n*<li>b\n**c\n*x<li value=2>y<LI>z",
         "<ul><li>a</li>\n<li class=\"mw-empty-elt\"></li><li>b\n<ul><li>c</li></ul></li>\n"
         "<li>x</li><li value=\"2\">y</li><li>z</li></ul>\n"},
        {"ClosedItemTagStaysNested", "*<li>x</li>y", "<ul><li><li>x</li>y</li></ul>\n"},
        {"ItemTagInDefinition", ":<li>x", "<dl><dd><li>x</li></dd></dl>\n"},
        // Formatting an item leaves open is closed with it and opened again around the line feed
        // and in the next item with content, until a closing tag ends it; at most three of a
        // name; not past the list.
        {"FormattingCarriedIntoTheNextItem", "#<s> a\n#b </s>\n#c",
         "<ol><li><s> a</s></li><s>\n</s><li><s>b </s></li>\n<li>c</li></ol>\n"},
        {"EmptyItemPassesTheCarryOn", "*<b>a\n*\n*c",
         "<ul><li><b>a</b></li><b>\n</b><li class=\"mw-empty-elt\"></li><b>\n</b><li><b>c</b></li>"
         "</ul>\n"},
        {"AtMostThreeOfANameCarried", "*<s><s><s><s>a\n*b",
         "<ul><li><s><s><s><s>a</s></s></s></s></li><s><s><s>\n</s></s></s><li><s><s><s>b</s></s>"
         "</s></li></ul>\n"},
        {"NothingCarriedPastTheList", "*<b>a\nb", "<ul><li><b>a</b></li></ul>\n<p>b</p>\n"},
    };
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Blocks, WikiDocument, testing::ValuesIn(wiki_blocks()), by_name());

// ---- the allow-list's names ------------------------------------------------------------------

// Every allowed name is found in any case (each first letter's rows are looked up apart, so the
// first and last name of each letter are the ones a wrong bound loses); near misses are not.
TEST(WikiTagNames, EachAllowedNameInAnyCaseAndNoNearMiss) {
    const char *allowed[] = {
        "abbr",  "b",    "bdi",    "bdo",    "big",  "blockquote", "br",    "caption", "center",
        "cite",  "code", "data",   "dd",     "del",  "dfn",        "div",   "dl",      "dt",
        "em",    "font", "h1",     "h2",     "h3",   "h4",         "h5",    "h6",      "hr",
        "i",     "ins",  "kbd",    "li",     "link", "mark",       "meta",  "ol",      "p",
        "pre",   "q",    "rb",     "rp",     "rt",   "rtc",        "ruby",  "s",       "samp",
        "small", "span", "strike", "strong", "sub",  "sup",        "table", "td",      "th",
        "time",  "tr",   "tt",     "u",      "ul",   "var",        "wbr"};
    for (const char *name : allowed) {
        std::string upper = name, mixed = name;
        for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        mixed[0] = upper[0];
        for (const std::string &form : {std::string(name), upper, mixed})
            EXPECT_EQ(is_wiki_tag_name(form.data(), form.size()), 1) << form;
    }
    for (const char *name : {"", "a", "h7", "h", "z", "zz", "1", "_b", "tables", "wbrr", "@bbr",
                             "[b", "`b", "{b", "blockquotes"})
        EXPECT_EQ(is_wiki_tag_name(name, std::strlen(name)), 0) << name;
}

// ---- hostile inputs ----------------------------------------------------------------------------

constexpr size_t k_units = 100000;

TEST(WikiPathological, BracketRunsAndRefusedTargets) {
    EXPECT_TRUE(
        same_text(wiki_inline(repeat("[[[", k_units) + "]]"), repeat("[[[", k_units) + "]]"));
    EXPECT_TRUE(
        same_text(wiki_inline(repeat("[[a{", k_units) + "]]"), repeat("[[a{", k_units) + "]]"));
}

TEST(WikiPathological, RefusedOpenersBeforeOneCloser) {
    // Each refused opener must not look for the closer again.
    EXPECT_TRUE(
        same_text(wiki_inline(repeat("[[ |", k_units) + "]]"), repeat("[[ |", k_units) + "]]"));
}

TEST(WikiPathological, RefusedBareUrlsInOneRun) {
    // Each URL ends at its "&lt;" and is refused there: the next is searched from its own start.
    EXPECT_TRUE(
        same_text(wiki_inline(repeat("http://&lt;", k_units)), repeat("http://&lt;", k_units)));
}

TEST(WikiPathological, ExternalOpenersBeforeALaterLine) {
    // Every opener sees the one ']' past the newline: each must learn that from one search.
    std::string input = repeat("[http://a ", k_units) + "\n]";
    std::string expected;
    std::string unit = cat("[", free_link("http://a"), " ");
    for (size_t i = 0; i < k_units; ++i) expected += unit;
    EXPECT_TRUE(same_text(wiki_inline(input), expected + "\n]"));
}

TEST(WikiPathological, UnclosedLabelsAndLinksInExternalLabels) {
    // Each label's walk stops at the next opener, or is remembered from the first.
    EXPECT_TRUE(same_text(wiki_inline(repeat("[[a|", k_units)), repeat("[[a|", k_units)));
    EXPECT_TRUE(same_text(wiki_inline(repeat("[http:// ", k_units) + "]"),
                          repeat("[http:// ", k_units) + "]"));
    std::string input = repeat("[http://a <nowiki>]</nowiki>[[b]] ", k_units) + "\n]";
    std::string expected;
    std::string unit = cat("[", free_link("http://a"), " ]<a href=\"/wiki/b\">b</a> ");
    for (size_t i = 0; i < k_units; ++i) expected += unit;
    EXPECT_TRUE(same_text(wiki_inline(input), expected + "\n]"));
}

TEST(WikiPathological, ItemTagsAndCarriedFormatting) {
    // One item holding many item tags, and many items each carrying formatting into the next.
    std::string items = wiki_document(cat("*", repeat("<li>a", k_units)));
    EXPECT_TRUE(same_text(items, cat("<ul><li class=\"mw-empty-elt\"></li>",
                                     repeat("<li>a</li>", k_units), "</ul>\n")));
    std::string carried = wiki_document(repeat("*<b>x\n", k_units / 4));
    // Three carried and the item's own: never more.
    EXPECT_NE(carried.find("<b><b><b><b>x</b></b></b></b>"), std::string::npos);
    EXPECT_EQ(carried.find("<b><b><b><b><b>"), std::string::npos);
}

TEST(WikiPathological, DeepDefinitionsAndManyTerms) {
    std::string deep = wiki_document(std::string(64, ':') + "x\n" + std::string(64, ':') + "y");
    EXPECT_NE(deep.find("x</dd>\n<dd>y"), std::string::npos);
    std::string terms = wiki_document(repeat(";a:b\n", k_units / 4));
    std::string expected = "<dl><dt>a</dt>\n<dd>b</dd>";
    for (size_t i = 1; i < k_units / 4; ++i) expected += "\n<dt>a</dt>\n<dd>b</dd>";
    EXPECT_TRUE(same_text(terms, expected + "</dl>\n"));
}

}  // namespace
