// The <langconvert> tag: its content rendered, then converted into another variant of the
// language by the letter tables; a pair that does not convert shows the wiki's error.
#include "page_support.h"

namespace {

using namespace wt_page_test;

#define WT_LANGCONVERT_ERROR                                                                      \
    "<span class=\"error\"><strong>Error:</strong> Langconvert tag's <code>from</code> and "      \
    "<code>to</code> attributes must not be empty and must contain BCP 47 codes for convertible " \
    "variants of the same language.</span>"

const body_case k_conversions[] = {
    // One word per converting language; the longest match wins ("lj", "nj" and "dž" are one
    // letter in Serbian Cyrillic) and Shilha's Tifinagh is reached through lower case.
    {"Serbian both ways, digraphs first",
     "<langconvert from=\"sr-latn\" to=\"sr-cyrl\">ljubav Njegoš džep LJ</langconvert> "
     "<langconvert from=\"sr-cyrl\" to=\"sr-latn\">љубав</langconvert>",
     "<p>љубав Његош џеп Љ ljubav</p>\n"},
    {"the other scripts",
     "<langconvert from=\"crh-latn\" to=\"crh-cyrl\">test</langconvert> "
     "<langconvert from=\"kk-latn\" to=\"kk-cyrl\">test</langconvert> "
     "<langconvert from=\"ku-latn\" to=\"ku-arab\">test</langconvert> "
     "<langconvert from=\"shi-latn\" to=\"shi-tfng\">Test</langconvert> "
     "<langconvert from=\"tg\" to=\"tg-latn\">тест</langconvert> "
     "<langconvert from=\"uz-cyrl\" to=\"uz-latn\">тест</langconvert>",
     "<p>тест тест تەست ⵜⴻⵙⵜ test test</p>\n"},
    // A variant's codes may be written in any case; its language part must be the same in both.
    {"codes in any case, blanks around them",
     "<langconvert from=\" sr-Latn \" to=\"sr-CYRL\">da</langconvert>", "<p>да</p>\n"},
    // Only what the HTML shows is converted: not a link's target, a tag's attributes, a
    // reference or <code>.
    {"the rendered text only",
     "<langconvert from=\"sr-latn\" to=\"sr-cyrl\">[[Zdravo|zdravo]] '''b''' <code>kod</code> "
     "&amp; <span title=\"t\">s</span></langconvert>",
     "<p><a href=\"/wiki/Zdravo\" title=\"Zdravo\">здраво</a> <b>б</b> <code>kod</code> &amp; "
     "<span title=\"t\">с</span></p>\n"},
    // The language as written and the variants whose tables are not kept here (Chinese) leave
    // the text as it is.
    {"variants that keep the text",
     "<langconvert from=\"sr-latn\" to=\"sr\">zdravo</langconvert> "
     "<langconvert from=\"zh-hans\" to=\"zh-hant\">爱</langconvert>",
     "<p>zdravo 爱</p>\n"},
    {"a self-closing tag converts nothing", "a<langconvert from=\"sr-latn\" to=\"sr-cyrl\"/>b",
     "<p>ab</p>\n"},
    // "sr-el" and "sr-ec" are the wiki's own names of the variants, not BCP 47 codes; the
    // languages must match; both attributes must be there and name a converting language.
    {"pairs that do not convert show the error",
     "<langconvert from=\"sr-el\" to=\"sr-ec\">zdravo</langconvert>\n"
     "<langconvert from=\"sr-latn\" to=\"kk-cyrl\">x</langconvert>\n"
     "<langconvert from=\"SR-latn\" to=\"sr-cyrl\">x</langconvert>\n"
     "<langconvert from=\"sr-latn\">x</langconvert>\n"
     "<langconvert from=\"de-x\" to=\"de-y\">x</langconvert>\n"
     "<langconvert from=\"sr-latn\" to=\"sr-xyz\"/>",
     "<p>" WT_LANGCONVERT_ERROR "\n" WT_LANGCONVERT_ERROR "\n" WT_LANGCONVERT_ERROR
     "\n" WT_LANGCONVERT_ERROR "\n" WT_LANGCONVERT_ERROR "\n" WT_LANGCONVERT_ERROR "</p>\n"},
};

TEST(Variants, LangconvertConvertsTheRenderedContent) { expect_bodies(k_conversions); }

}  // namespace
