// wiki_inline_test.cpp - the wiki's inline rules beside the core's: apostrophes paired per line,
// every HTML5 named reference, the sanitizer's tags and attributes, and the lines block-level
// tags keep out of paragraphs. Each input also renders under the core's rules, unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "unit_support.h"
#include "wt_entities.h"

namespace {

using wt_unit::by_name;
using wt_unit::owned_buf;
using wt_unit::parse_inline_internal;
using wt_unit::repeat;
using wt_unit::text_case;

// Feeds one slice to the inline parser under the wiki's rules, with no block pass before or after
// it, so a row here expects no paragraph tags unless its input brings them in. The helper in
// unit_support.h copies the text into a block of its exact size, so an overread shows under
// AddressSanitizer.
std::string wiki_inline(const std::string &text) {
    // The run goes in by non-const pointer, so the parser may write to it. Building it here on
    // each call keeps one case's state from reaching the next.
    render_run run = {rule_set::wiki, false, 0};
    // The pointer is what selects the wiki: left out, it defaults to null and the core's rules
    // apply, as CoreRulesUnchanged relies on.
    return parse_inline_internal(text, &run);
}

// Renders a whole document through the public entry point, so the block pass runs too: paragraphs,
// lists and headings around the inline output. The text goes in as a C string, so a NUL byte in an
// input would end it there.
std::string wiki_document(const std::string &text) {
    // 64 is a starting capacity and not a limit. Some expected documents in k_block_lines are
    // longer, so those rows also make the buffer grow.
    owned_buf out(64);
    // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
    // function that returns a string. After a failure the caller still compares whatever the
    // buffer holds.
    EXPECT_EQ(wt_render_html(text.c_str(), rule_set::wiki, out.get()), 1);
    // str() copies the bytes before the destructor of out frees them, and gives an empty string if
    // the buffer has no data.
    return out.str();
}

// Holds no state: input and expected output both come from the row. The four tables below that go
// through wiki_inline share this fixture, and a new table runs only once it has its own
// INSTANTIATE_TEST_SUITE_P.
class WikiInlineText : public testing::TestWithParam<text_case> {};
// Compares byte for byte, so the order of attributes, blanks and the spelling of references are
// all pinned.
TEST_P(WikiInlineText, Html) { EXPECT_EQ(wiki_inline(GetParam().input), GetParam().expected); }

// ---- apostrophes -------------------------------------------------------------------------------

const text_case k_apostrophes[] = {
    {"possessive_after_italics", "The ''Star'''s performance", "The <i>Star'</i>s performance"},
    {"single_letter_word_wins", "''x '''ab''' c l'''y", "<i>x <b>ab</b> c l'</i>y"},
    {"word_before_space", "''a '''bc'''d'''e", "<i>a <b>bc'</b></i><b>d</b>e"},
    {"space_when_nothing_else", "''a '''b", "<i>a '</i>b"},
    {"four_is_apostrophe_and_bold", "''''foo''''", "'<b>foo'</b>"},
    {"beyond_five_is_text", "''''''''x''''''''", "'''<i><b>x'''</b></i>"},
    {"five_then_italics_closes_inner", "'''''a''b'''", "<b><i>a</i>b</b>"},
    {"five_then_bold_closes_inner", "'''''a'''b''", "<i><b>a</b>b</i>"},
    {"lone_five_at_end_vanishes", "a'''''", "a"},
    {"five_left_open", "'''''x", "<b><i>x</i></b>"},
    {"bold_closed_inside_italics_reopens", "'''a''b'''c''", "<b>a<i>b</i></b><i>c</i>"},
    {"italics_closed_inside_bold_reopens", "''a'''b''", "<i>a<b>b</b></i><b></b>"},
    {"open_at_end_closed_inner_first", "''a'''b", "<i>a'</i>b"},
    {"line_start_counts_as_word", "'''a''b", "'<i>a</i>b"},
    {"single_apostrophes_are_text", "l'a 'b'", "l'a 'b'"},
    {"empty_nowiki_separates_runs", "'<nowiki/>'''foo''''", "'<b>foo'</b>"},
    {"runs_around_tags", "''<span>a</span>''", "<i><span>a</span></i>"},
};
// When a slice has an odd number of both italic and bold runs, one bold run is read as an
// apostrophe plus italics. The first choice is a run after a one-letter word, then after a longer
// word, then after a space. In "''x '''ab''' c l'''y" there is one italic run and three bold, and
// the run after "l" gives way, leaving "l'" and closing the italics. With two italic runs and one
// bold, as in "''a'''b''", nothing is reread. Of eight apostrophes in a row, three are text and
// five are markup.
INSTANTIATE_TEST_SUITE_P(Apostrophes, WikiInlineText, testing::ValuesIn(k_apostrophes), by_name());

// The pairing is decided per slice: a link label pairs its own runs.
TEST(WikiApostrophes, LabelsPairTheirOwnRuns) {
    // The outer slice holds two italic runs and the label two bold ones. The italics must stay
    // open across the link and close after it, while the bold opens and closes within the label.
    std::string html = wiki_inline("''a [[B|'''c''']] d''");
    EXPECT_NE(html.find("<b>c</b>"), std::string::npos) << html;
    // Only the two ends and the bold are checked, so a change to the link's own markup does not
    // fail this test.
    EXPECT_EQ(html.substr(0, 5), "<i>a ");
    EXPECT_EQ(html.substr(html.size() - 6), " d</i>");
}

// ---- character references ----------------------------------------------------------------------

const text_case k_references[] = {
    {"named_become_numeric", "&eacute;&hellip;&times;&deg;&minus;",
     "&#233;&#8230;&#215;&#176;&#8722;"},
    {"two_code_points", "&NotEqualTilde;&acE;", "&#8770;&#824;&#8766;&#819;"},
    {"html_four_kept", "&lt;&gt;&amp;&quot;", "&lt;&gt;&amp;&quot;"},
    {"names_are_case_sensitive", "&AMP;&Eacute;&EAcute;", "&#38;&#201;&amp;EAcute;"},
    {"unknown_or_unterminated", "&bogus; &nbsp &;", "&amp;bogus; &amp;nbsp &amp;;"},
    {"numeric_normalised", "&#65;&#x41;&#0065;&#X4A;", "&#65;&#x41;&#65;&#x4a;"},
    {"numeric_bounds_valid", "&#x10FFFF;&#9;&#10;&#xE000;&#xFFFD;&#xA0;",
     "&#x10ffff;&#9;&#10;&#xe000;&#xfffd;&#xa0;"},
    {"numeric_invalid_escaped", "&#0;&#13;&#xD800;&#x110000;&#xFFFE;&#127;&#x9F;",
     "&amp;#0;&amp;#13;&amp;#xD800;&amp;#x110000;&amp;#xFFFE;&amp;#127;&amp;#x9F;"},
    {"numeric_overflow_escaped", "&#99999999999999999999999;", "&amp;#99999999999999999999999;"},
    {"numeric_without_digits", "&#; &#x; &#12", "&amp;#; &amp;#x; &amp;#12"},
    {"name_longer_than_any", "&" + std::string(50, 'a') + ";",
     "&amp;" + std::string(50, 'a') + ";"},
    // The wiki's Hebrew and Arabic names of the right-to-left mark, written as HTML's name and
    // decoded in attributes; other names beyond ASCII are text.
    {"wiki_aliases_of_rlm",
     "&\u05e8\u05dc\u05de; &\u0631\u0644\u0645; &\u05e8\u05dc; <span "
     "title=\"&\u05e8\u05dc\u05de;\">x</span>",
     "&rlm; &rlm; &amp;\u05e8\u05dc; <span title=\"\u200f\">x</span>"},
};
// Accepted numbers keep their base but lose leading zeros and capitals: "&#0065;" becomes "&#65;"
// and "&#X4A;" becomes "&#x4a;". A refused number stays as typed with its ampersand escaped. The
// bounds rows pair neighbours, such as 0x9F refused and 0xA0 kept, or 0xFFFD kept and 0xFFFE
// refused. The overflow row has more digits than 64 bits can hold, so a value that wrapped round
// could pass for a valid character.
INSTANTIATE_TEST_SUITE_P(References, WikiInlineText, testing::ValuesIn(k_references), by_name());

// Every name of the generated table is found with its code points; near misses are not.
TEST(Html5Entities, EveryNameResolves) {
    // One row of the included table. The rows are aggregate initialisers, so these fields must
    // stay in the order in which the .inc file writes its values.
    struct row {
        literal name;
        uint32_t first, second;
    };
    // The size is left open so that std::size below counts the rows that were really included.
    static constexpr row k_rows[] = {
#include "wt_html_entities.inc"
    };
    // The loop can check only rows that are present. This count is what catches names lost when
    // the table is generated again.
    EXPECT_EQ(std::size(k_rows), 2125u);
    for (const row &r : k_rows) {
        // A lookup that succeeds must set both values. Starting second at 7 exposes one that
        // leaves it untouched where the row has 0.
        uint32_t first = 0, second = 7;
        // Stops at the first name not found, since its code points would mean nothing. Wrong code
        // points are reported without stopping, so one run lists them all.
        ASSERT_EQ(html5_entity_lookup(r.name.text, r.name.length, &first, &second), 1)
            << r.name.text;
        EXPECT_EQ(first, r.first) << r.name.text;
        EXPECT_EQ(second, r.second) << r.name.text;
    }
    // The misses are a prefix of a name, names with one byte too many, a wrong case and the empty
    // name. The outputs are null here, so a miss must not write through them.
    for (const char *miss :
         {"am", "ampx", "Amp", "eacute1", "", "CounterClockwiseContourIntegralX"})
        EXPECT_EQ(html5_entity_lookup(miss, std::strlen(miss), nullptr, nullptr), 0) << miss;
}

// ---- tags and attributes -----------------------------------------------------------------------

const text_case k_tags[] = {
    {"attributes_filtered_id_underscored", "<div class=\"a\" onclick=\"x()\" id=\" b c \">t</div>",
     "<div class=\"a\" id=\"b_c\">t</div>"},
    {"values_decoded_then_escaped", "<span title='a\"b&eacute;&bogus;&#10;&#xD;'>x</span>",
     "<span title=\"a&quot;b\xC3\xA9&amp;bogus;&#10;\xEF\xBF\xBD\">x</span>"},
    {"blanks_collapsed_and_trimmed", "<span title=\"  a \t\r b  \" class=' k '>x</span>",
     "<span title=\"a b\" class=\"k\">x</span>"},
    {"last_duplicate_wins", "<span id=a id=b>x</span>", "<span id=\"b\">x</span>"},
    {"empty_and_bare_values", "<span title class= id=x>y</span>",
     "<span title=\"\" class=\"id=x\">y</span>"},
    {"first_place_last_value", "<span title=a class=b title=c>x</span>",
     "<span title=\"c\" class=\"b\">x</span>"},
    {"broken_syntax_read_as_the_wiki_reads_it",
     "<div style=\" style=\"123\">hi</div><div =>ho</div>",
     "<div style=\"style=\">hi</div><div>ho</div>"},
    {"refused_style_replaced_tag_kept", "<span style=\"position:fixed\" class=k>x</span>",
     "<span style=\"/* insecure input */\" class=\"k\">x</span>"},
    {"style_judged_decoded", "<span style='color:red\"' title=t>x</span><b style=a\"b>y</b>",
     "<span style=\"color:red&quot;\" title=\"t\">x</span><b style=\"a&quot;b\">y</b>"},
    {"per_tag_attributes", "<font color=red face=x size=2 colspan=3>t</font>",
     "<font color=\"red\" face=\"x\" size=\"2\">t</font>"},
    {"data_aria_and_role",
     "<span data-x=1 DATA-Y=2 data-mw=3 data-ooui-a=4 data-a_b=5 "
     "aria-label=l role=note aria-bogus=6>x</span>",
     "<span data-x=\"1\" data-y=\"2\" aria-label=\"l\" role=\"note\">x</span>"},
    {"microdata_properties",
     "<div itemscope itemtype=\"http://s/T\" itemprop=\"javascript:x\">"
     "<span itemtype=t itemprop=p>x</span></div>",
     "<div itemscope=\"\" itemtype=\"http://s/T\"><span itemprop=\"p\">x</span></div>"},
    {"namespace_declarations",
     "<span property=\"dct:title\" xmlns:dct=\"http://purl.org/dc/\" "
     "xmlns:x=\"javascript:y\" xmlns:=z>t</span>",
     "<span property=\"dct:title\" xmlns:dct=\"http://purl.org/dc/\">t</span>"},
    {"tabindex_only_zero", "<span tabindex=0>a</span><span tabindex=1>b</span>",
     "<span tabindex=\"0\">a</span><span>b</span>"},
    {"meta_and_link_only_as_microdata",
     "<meta itemprop=p content=c><meta content=c><meta itemprop=p http-equiv=refresh content=5>"
     "<link itemprop=p href=\"https://e/\"><link rel=stylesheet href=\"https://e/\">"
     "<link itemprop=p href=\"javascript:x\" class=k>",
     "<meta itemprop=\"p\" content=\"c\" />&lt;meta content=c&gt;"
     "<meta itemprop=\"p\" content=\"5\" /><link itemprop=\"p\" href=\"https://e/\" />"
     "&lt;link rel=stylesheet href=\"<a href=\"https://e/\" class=\"external free\" "
     "rel=\"nofollow\">https://e/</a>\"&gt;<link itemprop=\"p\" />"},
    {"no_urls_or_handlers", "<span href=\"javascript:x\" src=y onmouseover=z>x</span>",
     "<span>x</span>"},
    {"tags_off_the_list_escaped", "<script>x</script><a href=x>y</a><img src=z>",
     "&lt;script&gt;x&lt;/script&gt;&lt;a href=x&gt;y&lt;/a&gt;&lt;img src=z&gt;"},
    {"names_in_any_case", "<DIV Class=x>t</dIv>", "<div class=\"x\">t</div>"},
    {"stray_closing_dropped", "a</b>c</span>d", "acd"},
    {"stray_paragraph_closer_is_an_empty_paragraph", "a</p>b", "a<p class=\"mw-empty-elt\"></p>b"},
    {"break_forms", "a<br>b<br/>c<br />d</br>e<BR>", "a<br />b<br />c<br />d<br />e<br />"},
    {"void_closing_dropped", "<hr>x</hr><wbr>", "<hr />x<wbr />"},
    {"open_tags_closed_at_scope_end", "<b><div>x", "<b><div>x</div></b>"},
    // Rows and cells need their table (outside it HTML drops them), definitions their list; an
    // item stands anywhere.
    {"cells_dropped_definitions_text_outside_their_parent", "<td>x</td><tr><dd>z</dd>",
     "x&lt;dd&gt;z"},
    {"item_outside_a_list", "<li>y<li>z", "<li>y</li><li>z</li>"},
    {"item_closes_item", "<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li></ul>"},
    {"bare_empty_items_and_paragraphs_marked", "<ul><li><li> </li><li value=1></li></ul><p></p>",
     "<ul><li class=\"mw-empty-elt\"></li><li class=\"mw-empty-elt\"> </li><li value=\"1\"></li>"
     "</ul><p class=\"mw-empty-elt\"></p>"},
    {"cell_and_row_close_siblings", "<table><tr><td>a<th>b<tr><td>c</table>",
     "<table><tr><td>a</td><th>b</th></tr><tr><td>c</td></tr></table>"},
    {"block_closes_inside", "<div><b>x</div>y", "<div><b>x</b></div>y"},
    {"inline_misnesting_left_to_html", "<b><i>x</b>y</i>", "<b><i>x</b>y</i>"},
    {"self_closed_items_empty_others_open", "<ul><li/></ul><span/>x",
     "<ul><li></li></ul><span>x</span>"},
    {"references_read_inside_nowiki", "<nowiki>&lt;b&gt; &eacute; <b> &x;</nowiki>",
     "&lt;b&gt; &#233; &lt;b&gt; &amp;x;"},
    {"empty_nowiki_is_nothing", "a<nowiki/>b<nowiki />c", "abc"},
    {"tag_ends_before_next_angle", "<span <b>x</b>", "&lt;span <b>x</b>"},
    {"unterminated_tag_is_text", "<div class=x", "&lt;div class=x"},
    {"table_attributes",
     "<table border=1 onload=x><tr valign=top><td colspan=2 rowspan=3>x</table>",
     "<table border=\"1\"><tr valign=\"top\"><td colspan=\"2\" rowspan=\"3\">x</td></tr></table>"},
    {"cell_straight_in_table_gets_a_row", "<table><td>a<th>b</table><td>c",
     "<table><tr><td>a</td><th>b</th></tr></table>c"},
};
// Values are decoded, then escaped again: in title='a"b&eacute;&bogus;&#10;&#xD;' the quote
// becomes "&quot;", the known name its UTF-8 bytes, and the unknown one keeps its text with the
// ampersand escaped. The invalid "&#xD;" turns into U+FFFD here, while in running text it would
// stay as typed. A repeated attribute keeps its first place and takes its last value. For link, an
// href must be present for the tag to survive, but its value is judged afterwards, so
// "javascript:x" loses the attribute and not the tag.
INSTANTIATE_TEST_SUITE_P(Tags, WikiInlineText, testing::ValuesIn(k_tags), by_name());

// Style values are judged after their references, CSS escapes and comments are undone, so that
// nothing hides a word from the check; a refused value leaves a comment saying why.
const text_case k_styles[] = {
    {"comments_become_blanks", "<span style=\"margin:/*a*/1px; /*b*/color:red\">x</span>",
     "<span style=\"margin: 1px;  color:red\">x</span>"},
    {"unclosed_comment_cuts_the_rest", "<span style=\"color:red; /* x\">x</span>",
     "<span style=\"color:red; \">x</span>"},
    {"lone_comment_kept", "<span style=\"/* a note */\">x</span>",
     "<span style=\"/* a note */\">x</span>"},
    {"split_word_stays_split", "<span style=\"a:expres/**/sion(x)\">x</span>",
     "<span style=\"a:expres sion(x)\">x</span>"},
    {"references_decoded_first", "<span style=\"color:&#114;ed\">x</span>",
     "<span style=\"color:red\">x</span>"},
    {"reference_spelling_url", "<span style=\"a:&#117;rl(x)\">x</span>",
     "<span style=\"/* insecure input */\">x</span>"},
    {"escapes_decoded", "<span style=\"color:\\72 ed;x:\\y\">x</span>",
     "<span style=\"color:red;x:y\">x</span>"},
    {"hex_escape_spelling_url", "<span style=\"a:u\\72l(x)\">x</span>",
     "<span style=\"/* insecure input */\">x</span>"},
    {"needless_escape_spelling_url", "<span style=\"a:u\\rl(x)\">x</span>",
     "<span style=\"/* insecure input */\">x</span>"},
    {"line_continuation_inside_url", "<span style=\"a:u\\&#10;rl(x)\">x</span>",
     "<span style=\"/* insecure input */\">x</span>"},
    {"blank_before_parenthesis", "<span style=\"a:url (x)\">x</span>",
     "<span style=\"/* insecure input */\">x</span>"},
    {"refused_properties",
     "<span style=\"-o-link : attr(title)\">a</span><b style=\"filter:x\">b</b>",
     "<span style=\"/* insecure input */\">a</span><b style=\"/* insecure input */\">b</b>"},
    {"refused_words_in_any_case",
     "<span style=\"FILTER:x\">a</span><b style=\"POSITION:fixed\">b</b>"
     "<i style=\"a:Url(x)\">c</i>",
     "<span style=\"/* insecure input */\">a</span><b style=\"/* insecure input */\">b</b>"
     "<i style=\"/* insecure input */\">c</i>"},
    {"control_characters", "<span style=\"a:u\\&#13;rl(x)\">a</span><b style=\"a:\x0b b\">b</b>",
     "<span style=\"/* invalid control char */\">a</span>"
     "<b style=\"/* invalid control char */\">b</b>"},
    {"kept_newline_escaped", "<span style=\"background: &#10;#00FF00\">x</span>",
     "<span style=\"background: &#10;#00FF00\">x</span>"},
};
INSTANTIATE_TEST_SUITE_P(Styles, WikiInlineText, testing::ValuesIn(k_styles), by_name());

// ---- block-level tags and paragraphs -----------------------------------------------------------

const text_case k_block_lines[] = {
    {"block_line_outside_paragraph", "<div>x</div>", "<div>x</div>\n"},
    {"paragraphs_around_and_inside", "a\n<div>\nb\n</div>\nc",
     "<p>a</p>\n<div>\n<p>b</p>\n</div>\n<p>c</p>\n"},
    {"open_block_keeps_following_lines_out", "<table>\n<tr><td>x</td></tr>\n</table>\ny",
     "<table>\n<tr><td>x</td></tr>\n</table>\n<p>y</p>\n"},
    {"list_lines_unwrapped", "<ul>\n<li>a\n<li>b\n</ul>", "<ul>\n<li>a\n</li><li>b\n</li></ul>\n"},
    {"unclosed_block_closed_at_document_end", "<div>a\n\nb", "<div>a\n<p>b</p>\n</div>"},
    // A list or a heading ends the paragraph a <p> tag opened.
    {"blocks_end_a_paragraph_tag", "<p>\n*a</p>\n<p>x\n==h==",
     "<p class=\"mw-empty-elt\">\n</p><ul><li>a<p class=\"mw-empty-elt\"></p></li></ul>\n<p>x\n</p>"
     "<h2 id=\"h\">h</h2>\n"},
    // Bare text a quotation's block-tag lines leave is one run across the lines, as in the page;
    // a plain line after the quotation's opening line is a paragraph of its own.
    {"quotation_text_runs_across_lines", "<blockquote>a\n\nb</blockquote>",
     "<blockquote><p>a\nb</p></blockquote>\n"},
    {"plain_lines_in_a_quotation", "<blockquote>a\nb\nc</blockquote>",
     "<blockquote><p>a</p>\n<p>b</p>\n<p>c</p></blockquote>\n"},
    {"inline_tags_stay_in_paragraphs", "<span>a</span>\nb", "<p><span>a</span>\nb</p>\n"},
    {"block_tags_in_nowiki_are_text", "<nowiki></pre><div></nowiki>x<nowiki>",
     "<p>&lt;/pre&gt;&lt;div&gt;x&lt;nowiki&gt;</p>\n"},
};

// Kept apart from WikiInlineText because these rows depend on how lines are grouped, which exists
// only when a whole document is rendered.
class WikiBlockLines : public testing::TestWithParam<text_case> {};
TEST_P(WikiBlockLines, Html) { EXPECT_EQ(wiki_document(GetParam().input), GetParam().expected); }
// In "a\n<div>\nb\n</div>\nc" the two tag lines stand bare and a, b and c each get a paragraph. In
// "<p>\n*a</p>" the bullet has already closed the paragraph, so the later "</p>" finds none open
// and becomes an empty marked one inside the item. Block tags within nowiki do not count, and that
// line stays in a paragraph.
INSTANTIATE_TEST_SUITE_P(Blocks, WikiBlockLines, testing::ValuesIn(k_block_lines), by_name());

// The core's rules are untouched by all of the above.
TEST(WikiRules, CoreRulesUnchanged) {
    // No run is passed, which means the core's rules. The three apostrophes open bold instead of
    // giving one up, the named reference and the div are escaped, and the stray "</b>" is shown
    // where the wiki would drop it.
    EXPECT_EQ(parse_inline_internal("The ''Star'''s &eacute; <div>x</div></b>"),
              "The <i>Star<b>s &amp;eacute; &lt;div&gt;x&lt;/div&gt;&lt;/b&gt;</i></b>");
    owned_buf out(64);
    // The same input as the first row of k_block_lines, where the wiki leaves the div bare. Here
    // it must come out as escaped text in a paragraph.
    ASSERT_EQ(wt_render_html("<div>x</div>", rule_set::core, out.get()), 1);
    EXPECT_EQ(out.str(), "<p>&lt;div&gt;x&lt;/div&gt;</p>\n");
}

// ---- linear on hostile input -------------------------------------------------------------------

TEST(WikiInlinePathological, ManyRunsTagsAndReferences) {
    // Nothing is timed. Work that grew with the square of this count would take billions of steps
    // and show as a test that hardly ends.
    constexpr size_t k_units = 50000;
    // Both kinds of run occur 50000 times, an even number, so no bold run is given up. Only a
    // lower bound on the size is checked.
    EXPECT_EQ(wiki_inline(repeat("'''a''", k_units)).size() > k_units, true);
    std::string opens = repeat("<div>", k_units);
    std::string html = wiki_inline(opens);
    // At most 64 of these tags are open at once. The first 64 open, the other 49936 are escaped as
    // text, and 64 closers follow at the end of the slice.
    EXPECT_EQ(html,
              repeat("<div>", 64) + repeat("&lt;div&gt;", k_units - 64) + repeat("</div>", 64));
    // With nothing open, all the closers are dropped and the output is empty.
    EXPECT_EQ(wiki_inline(repeat("</span>", k_units)), "");
    // There is no ">" anywhere, and a tag must end before the next "<". An opener that searched to
    // the end of the input for its ">" would make this quadratic.
    EXPECT_EQ(wiki_inline(repeat("<span title=x ", k_units)),
              "&lt;span title=x " + repeat("&lt;span title=x ", k_units - 1));
    // A unit is 23 bytes with no semicolon: the ampersand becomes the 5 bytes of "&amp;" and the
    // other 22, "#x" and twenty digits, stay as they are.
    EXPECT_EQ(wiki_inline(repeat("&#x" + std::string(20, 'f'), k_units)).size(),
              k_units * (5 + 22));
    // Half the count, because a unit holds two tags. The nesting runs far past the depth reached
    // above, and only completion and a minimum size are asked for.
    EXPECT_EQ(wiki_inline(repeat("<ul><li>", k_units / 2)).size() > k_units, true);
}

}  // namespace
