// Parser functions and magic words as the wiki evaluates them, read through the expanded
// wikitext (WTPAGE_EXPAND_ONLY): #expr's language, its number format and its errors, the
// conditional functions, dates from the fixed page time, page names, and the expanded text itself.
#include <nlohmann/json.hpp>

#include <string>
#include <tuple>

#include "page_support.h"

namespace wt_page_test {
namespace {

using nlohmann::json;
const template_map k_templates = {
    {"Hi", "Hello {{{1|you}}}<!-- note -->"},
    {"Shown", "{{{1}}}"},
    {":Main page", "text"},
    {"Module:Box", "return {}"},
    {"Odd bytes", std::string("a\0b\x7f", 4)},
};

struct expansion {
    std::string wikitext;
    json metadata;
};

expansion expand_only(const std::string &page, const char *title = "Help:Guide/Part/Step",
                      long long now = 0, const template_map *templates = &k_templates) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.flags = WTPAGE_EXPAND_ONLY;
    options.title = title;
    options.now = now;
    if (templates != nullptr) {
        options.template_lookup = lookup;
        options.template_context = const_cast<template_map *>(templates);
    }
    rendered r = render(page, &options);
    EXPECT_TRUE(r.ok) << r.error.message;
    expansion out;
    out.wikitext = r.body;
    if (r.ok) out.metadata = json::parse(r.metadata);
    return out;
}

struct function_case {
    const char *page;
    const char *wikitext;
};

void check(const function_case *cases, size_t count, const char *title = "Help:Guide/Part/Step",
           long long now = 0) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].page);
        EXPECT_EQ(expand_only(cases[i].page, title, now).wikitext, cases[i].wikitext);
    }
}

#define ERROR_TEXT(text) "<strong class=\"error\">" text "</strong>"

TEST(ParserFunctions, ExprEvaluatesTheWholeLanguage) {
    const function_case cases[] = {
        // Precedence: unary minus binds tighter than ^, which binds tighter than * and +.
        {"{{#expr: 1 + 2 * 3}} {{#expr:(1+2)*3}} {{#expr:-2^2}} {{#expr:2^3^2}}", "7 9 4 64"},
        {"{{#expr:7 div 2}} {{#expr:7/2}} {{#expr:7 mod 3}} {{#expr:-7 mod 3}} {{#expr:5.9 mod 3}}",
         "3.5 3.5 1 -1 2"},
        {"{{#expr:+3}} {{#expr:--3}} {{#expr:3 - -3}} {{#expr:\u22125 + 1}}", "3 3 6 -4"},
        {"{{#expr:1e3}} {{#expr:2.5e-3}} {{#expr:1.5 e 2}} {{#expr:e}} {{#expr:pi}}",
         "1000 0.0025 150 2.718281828459 3.1415926535898"},
        {"{{#expr:3.14159 round 2}} {{#expr:1234 round -2}} {{#expr:2.5 round 0}} "
         "{{#expr:-2.5 round 0}}",
         "3.14 1200 3 -3"},
        {"{{#expr:trunc -1.7}} {{#expr:floor -1.5}} {{#expr:ceil 1.2}} {{#expr:abs -3}} "
         "{{#expr:sqrt 16}}",
         "-1 -2 2 3 4"},
        {"{{#expr:ln e}} {{#expr:exp 1}} {{#expr:exp 0}} {{#expr:ln 1}}", "1 2.718281828459 1 0"},
        {"{{#expr:sin 0}} {{#expr:cos 0}} {{#expr:sin(pi/2)}} {{#expr:tan(pi/4)}} "
         "{{#expr:atan 1 * 4}} {{#expr:asin 1}} {{#expr:acos 1}}",
         "0 1 1 1 3.1415926535898 1.5707963267949 0"},
        {"{{#expr:not 0}} {{#expr:not 3}} {{#expr:1 and 0}} {{#expr:0 or 2}} {{#expr:1 or 0 and "
         "0}}",
         "1 0 0 1 1"},
        {"{{#expr:3<4}} {{#expr:3>4}} {{#expr:3<=3}} {{#expr:3>=4}} {{#expr:3=3.0}} "
         "{{#expr:3!=3}} {{#expr:3<>4}} {{#expr:1+1=2}}",
         "1 0 1 0 1 0 1 1"},
        {"{{#expr:}} {{#expr:  }}.", " ."},
    };
    check(cases, std::size(cases));
}

// PHP writes a float with 14 significant digits, trailing zeros dropped, E-notation past them.
TEST(ParserFunctions, ExprWritesNumbersAsTheWikiDoes) {
    const function_case cases[] = {
        {"{{#expr:1/3}} {{#expr:2/3}} {{#expr:0.1+0.2}}", "0.33333333333333 0.66666666666667 0.3"},
        {"{{#expr:2^64}} {{#expr:1e14}} {{#expr:99999999999999}} {{#expr:123456789012345678}}",
         "1.844674407371E+19 1.0E+14 99999999999999 1.2345678901235E+17"},
        {"{{#expr:0.0001}} {{#expr:0.00001}} {{#expr:-1/3e7}}",
         "0.0001 1.0E-5 -3.3333333333333E-8"},
        {"{{#expr:10^1000}} {{#expr:0-10^1000}} {{#expr:-10^1000}} {{#expr:2^0.5}}",
         "INF -INF INF 1.4142135623731"},
        {"{{#expr:6*7}} {{#expr:1.50}} {{#expr:1.2.3}}", "42 1.5 1.2"},
    };
    check(cases, std::size(cases));
}

TEST(ParserFunctions, ExprErrorsAreTheWikis) {
    const function_case cases[] = {
        {"{{#expr:1/0}} {{#expr:5 mod 0}}",
         ERROR_TEXT("Division by zero.") " " ERROR_TEXT("Division by zero.")},
        {"{{#expr:1+}}", ERROR_TEXT("Expression error: Missing operand for +.")},
        {"{{#expr:sqrt}}", ERROR_TEXT("Expression error: Missing operand for sqrt.")},
        {"{{#expr:1 2}}", ERROR_TEXT("Expression error: Unexpected number.")},
        {"{{#expr:* 2}}", ERROR_TEXT("Expression error: Unexpected * operator.")},
        {"{{#expr:2 sqrt 4}}", ERROR_TEXT("Expression error: Unexpected sqrt operator.")},
        {"{{#expr:1 x}}", ERROR_TEXT("Expression error: Unrecognized word &quot;x&quot;.")},
        {"{{#expr:1 + Pie}} {{#expr:2 SQRT 4}}",
         ERROR_TEXT("Expression error: Unrecognized word &quot;pie&quot;.") " " ERROR_TEXT(
             "Expression error: Unexpected sqrt operator.")},
        {"{{#expr:1 # 2}}",
         ERROR_TEXT("Expression error: Unrecognized punctuation character &quot;#&quot;.")},
        {"{{#expr:1 & 2}}",
         ERROR_TEXT("Expression error: Unrecognized punctuation character &quot;&amp;&quot;.")},
        {"{{#expr:(1}}", ERROR_TEXT("Expression error: Unclosed bracket.")},
        {"{{#expr:1)}}", ERROR_TEXT("Expression error: Unexpected closing bracket.")},
        {"{{#expr:ln 0}}", ERROR_TEXT("Invalid argument for ln: &lt;= 0.")},
        {"{{#expr:asin 2}}", ERROR_TEXT("Invalid argument for asin: &lt; -1 or &gt; 1.")},
        {"{{#expr:sqrt -1}}", ERROR_TEXT("In sqrt: Result is not a number.")},
        {"{{#expr:(-8)^0.5}}", ERROR_TEXT("In ^: Result is not a number.")},
    };
    check(cases, std::size(cases));
    // In the rendered text the error reads as the wiki shows it.
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.format = WTPAGE_FORMAT_TEXT;
    options.template_lookup = lookup;
    options.template_context = const_cast<template_map *>(&k_templates);
    rendered r = render("{{#expr: 1 x}}", &options);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.body, "Expression error: Unrecognized word \"x\".\n");
}

// 100,000 operators, nested or not, take one pass and no recursion.
TEST(ParserFunctions, LongExpressionsStayLinearAndFlat) {
    std::string sum = "{{#expr:1", open = "{{#expr:", minus = "{{#expr:";
    for (int i = 0; i < 100000; ++i) {
        sum += "+1";
        open += "(";
        minus += "-";
    }
    sum += "}}";
    minus += "1}}";
    std::string closed = open;
    closed += "1";
    for (int i = 0; i < 100000; ++i) closed += ")";
    closed += "}}";
    open += "1}}";
    EXPECT_EQ(expand_only(sum).wikitext, "100001");
    EXPECT_EQ(expand_only(closed).wikitext, "1");
    EXPECT_EQ(expand_only(open).wikitext, ERROR_TEXT("Expression error: Unclosed bracket."));
    EXPECT_EQ(expand_only(minus).wikitext, "1");
}

TEST(ParserFunctions, ConditionsOnExpressionsErrorsAndPages) {
    const function_case cases[] = {
        {"{{#ifexpr: 2 > 1 | yes | no }} {{#ifexpr: 1 - 1 | yes | no }} {{#ifexpr: | yes | no }}",
         "yes no no"},
        {"{{#ifexpr: 1 + | yes | no }}", ERROR_TEXT("Expression error: Missing operand for +.")},
        {"{{#iferror: {{#expr: 1/0}} | bad | good }} {{#iferror: 5 | bad | good }} "
         "{{#iferror: 5 | bad }} {{#iferror: {{#expr: x}} }}.",
         "bad good 5 ."},
        {"{{#iferror: <span class=\"error\">x</span> | e }} {{#iferror: class=\"error\" | e | n }}",
         "e n"},
        {"{{#ifexist: Template:Hi | y | n }} {{#ifexist: hi | y | n }} {{#ifexist: Main page | y | "
         "n }} {{#ifexist: Module:Box | y | n }} {{#ifexist: Nowhere | y | n }}",
         "y n y y n"},
    };
    check(cases, std::size(cases));
}

// A date #dateformat read, as the wiki marks it.
#define DATE(iso, shown) "<span class=\"mw-formatted-date\" title=\"" iso "\">" shown "</span>"

// The page time is the options' (2000-01-01 00:00:00 UTC when they give none), never the clock.
TEST(ParserFunctions, DatesComeFromTheFixedPageTime) {
    const function_case fixed[] = {
        {"{{#time: Y-m-d H:i:s}} {{#time: D l N w z W t L}}",
         "2000-01-01 00:00:00 Sat Saturday 6 6 0 52 31 1"},
        {"{{CURRENTYEAR}} {{CURRENTMONTH}} {{CURRENTMONTHNAME}} {{CURRENTDAY}} {{CURRENTDAY2}} "
         "{{CURRENTDAYNAME}} {{CURRENTTIME}} {{CURRENTHOUR}} {{CURRENTTIMESTAMP}}",
         "2000 01 January 1 01 Saturday 00:00 00 20000101000000"},
        {"{{LOCALYEAR}} {{LOCALMONTHNAME}} {{LOCALDAY2}} {{LOCALTIME}} {{LOCALTIMESTAMP}}",
         "2000 January 01 00:00 20000101000000"},
        {"{{CURRENTMONTHNAMEGEN}} {{LOCALMONTH2}}", "January 01"},
        // The variables are words in capitals: written otherwise they call templates; the
        // functions with a colon are read in any case.
        {"{{CurrentMonth}}{{currentday}}{{Sitename}}{{Displaytitle:x}} {{lC:AB}} {{UC:ab}} "
         "{{Ns:10}}",
         "[[:Template:CurrentMonth]][[:Template:Currentday]][[:Template:Sitename]]"
         "[[:Template:Displaytitle:x]] ab AB Template"},
    };
    check(fixed, std::size(fixed));
    const function_case later[] = {
        // 2021-03-04 05:06:07 UTC, a Thursday.
        {"{{#time:Y y n m M F j d D l}}", "2021 21 3 03 Mar March 4 04 Thu Thursday"},
        {"{{#time:H G h g i s a A U}}", "05 5 05 5 06 07 am AM 1614834367"},
        {"{{#time:c}} / {{#time:r}}",
         "2021-03-04T05:06:07+00:00 / Thu, 04 Mar 2021 05:06:07 +0000"},
        {"{{#timel:H:i}} {{CURRENTDAYNAME}} {{CURRENTMONTH}}", "05:06 Thursday 03"},
        {"{{#time:\"Year\" Y \\Y \\\\|2009-12-25}} {{#time:j F Y|25 December 2009}}",
         "Year 2009 Y \\ 25 December 2009"},
        {"{{#time:F j, Y|December 25, 2009}} {{#time:Y-m-d|2009-12-25T10:20:30Z}} "
         "{{#time:H:i|2009-12-25 10:20}} {{#time:Y-m-d|20091225102030}} {{#time:Y-m-d|@0}}",
         "December 25, 2009 2009-12-25 10:20 2009-12-25 1970-01-01"},
        {"{{#time:Y-m-d|1999}} {{#time:z|2024-12-31}} {{#time:W o|2021-01-03}}",
         "1999-03-04 365 53 2020"},
        // The page's time is UTC, and a date may say so.
        {"{{#time:Y-m-d H:i| 2011-11-12 23:00 UTC }} {{#time:H:i|2009-12-25 10:20 gmt}} "
         "{{#time:Y|UTC}}",
         "2011-11-12 23:00 10:20 2021"},
        {"{{#time:Y|not a date}} {{#time:Y|2009-02-30}} {{#time:Y|2009-02-03 Mars/Base}}",
         ERROR_TEXT("Error: Invalid time.") " " ERROR_TEXT("Error: Invalid time.") " " ERROR_TEXT(
             "Error: Invalid time.")},
        // A date in a zone of its own is that zone's local time, its summer time included: the
        // European switch is at 01:00 UTC, the American at 02:00 local, Sydney's summer is ours
        // in winter.
        {"{{#time:Y-m-d H:i| 2011-11-12 23:00 Europe/Paris }} "
         "{{#time:Y-m-d H:i|2011-11-12 23:00 america/new_york}} "
         "{{#time:H:i|2011-07-01 12:00 Europe/Paris}} {{#time:H:i|2011-07-01 12:00 "
         "America/New_York}} "
         "{{#time:H:i|2011-01-01 12:00 Australia/Sydney}} {{#time:H:i|2011-07-01 12:00 "
         "Asia/Kolkata}}",
         "2011-11-12 22:00 2011-11-13 04:00 10:00 16:00 01:00 06:30"},
        {"{{#time:H:i|2021-03-28 00:59 Europe/London}} {{#time:H:i|2021-03-28 02:30 "
         "Europe/London}} "
         "{{#time:H:i|2021-03-14 01:59 America/Chicago}} {{#time:H:i|2021-03-14 03:00 "
         "America/Chicago}}",
         "00:59 01:30 07:59 08:00"},
        // The third argument names the language of the month and day names.
        {"{{#time:d F Y|1988-02-28|nl}} {{#time:D, j M Y l|1988-02-28|de}} "
         "{{#time:D j M|1988-02-28|xx}}",
         "28 februari 1988 So, 28 Feb. 1988 Sonntag Sun 28 Feb"},
    };
    check(later, std::size(later), "Page", 1614834367);
    const function_case formats[] = {
        {"{{#dateformat:2009-12-25|dmy}} {{#dateformat:2009-12-25|mdy}} "
         "{{#dateformat:25 December 2009|ymd}} {{#dateformat:December 25, 2009|iso}}",
         DATE("2009-12-25", "25 December 2009") " " DATE(
             "2009-12-25",
             "December 25, 2009") " " DATE("2009-12-25",
                                           "2009 December 25") " " DATE("2009-12-25",
                                                                        "2009-12-25")},
        // A date read is marked with its ISO form; what is no date stays as written.
        {"{{#dateformat:December 25|dmy}} {{#formatdate:dec 25 2009|dmy}} "
         "{{#dateformat:tomorrow|dmy}} {{#dateformat:2009-12-25}}",
         DATE("12-25", "25 December") " " DATE("2009-12-25", "25 December 2009") " tomorrow " DATE(
             "2009-12-25", "2009-12-25")},
    };
    check(formats, std::size(formats));
}

TEST(ParserFunctions, PageNamesWithAndWithoutAnArgument) {
    const function_case cases[] = {
        {"{{PAGENAME}}|{{FULLPAGENAME}}|{{BASEPAGENAME}}|{{ROOTPAGENAME}}|{{SUBPAGENAME}}|"
         "{{NAMESPACE}}|{{TALKPAGENAME}}",
         "Guide/Part/Step|Help:Guide/Part/Step|Guide/Part|Guide|Step|Help|Help "
         "talk:Guide/Part/Step"},
        {"{{PAGENAMEE}}|{{FULLPAGENAMEE}}|{{TALKPAGENAMEE}}|{{NAMESPACEE}}",
         "Guide/Part/Step|Help:Guide/Part/Step|Help_talk:Guide/Part/Step|Help"},
        {"{{TALKSPACE}}|{{TALKSPACEE}}|{{SUBJECTSPACE}}|{{ARTICLESPACEE}}|{{TALKSPACE:User "
         "talk:A}}|"
         "{{SUBJECTSPACE:User talk:A}}|{{TALKSPACE:Special:A}}.",
         "Help talk|Help_talk|Help|Help|User talk|User|."},
        {"{{PAGENAME:user talk:ann b}} {{NAMESPACE:Template talk:X}} {{TALKPAGENAME:Foo}} "
         "{{FULLPAGENAME:wp:x}} {{PAGENAME:}}.",
         "Ann b Template talk Talk:Foo Wikipedia:X ."},
        // The main namespace has no subpages; a page's name shows markup as references.
        {"{{BASEPAGENAME:A/B}} {{SUBPAGENAME:A/B}} {{PAGENAME:AT&T's [x]}} {{PAGENAMEE:A b&c}}",
         "A/B A/B AT&#38;T&#39;s &#91;x&#93; A_b%26c"},
        // Nothing of a name reads as markup where it lands: a list at a line's start, a URL, a
        // magic link, a signature.
        {"{{PAGENAME:*RFC 1234 http://x.example/}} {{PAGENAMEE:*RFC 1234 http://x.example/}} "
         "{{PAGENAME:Mailto:x ~~~ a!!b}}",
         "&#42;RFC&#32;1234 http&#58;//x.example/ &#42;RFC_1234_http&#58;//x.example/ "
         "Mailto&#58;x ~~&#126; a&#33;!b"},
        {"{{SITENAME}} {{ns:4}} {{ns:10}} {{ns:template}} {{ns:image}} {{nse:11}} [{{ns:0}}] "
         "[{{ns:99}}]",
         "Wikipedia Wikipedia Template Template File Template_talk [] []"},
    };
    check(cases, std::size(cases));
    EXPECT_EQ(expand_only("{{PAGENAME}}|{{NAMESPACE}}", "talk:some_page").wikitext,
              "Some page|Talk");
}

TEST(ParserFunctions, TextFunctions) {
    const function_case cases[] = {
        {"{{padleft:7|3|0}} {{padleft:abc|6|xy}} {{padright:a|4}} {{padleft:long|2}} "
         "{{padleft:é|3|ü}} {{padleft:x|3|}}",
         "007 xyxabc a000 long üüé x"},
        {"{{plural:1|one|many}} {{plural:2|one|many}} {{plural:1,000|one|many}} "
         "{{plural:1.0|one|many}} {{plural:5|only}}",
         "one many many one only"},
        {"{{urlencode:a b&c~/é}} {{urlencode:a b&c~/|WIKI}} {{urlencode:a b&c~/|PATH}}",
         "a+b%26c%7E%2F%C3%A9 a_b%26c~/ a%20b%26c~%2F"},
        // An address with a query is the script's, as the edit address names it.
        {"{{anchorencode:A b c}} {{fullurl:A b|action=edit}} {{localurl:talk:x}} "
         "{{localurl:Some page|q=?&amp=&}}",
         "A_b_c /index.php?title=A_b&action=edit /wiki/Talk:X "
         "/index.php?title=Some_page&q=?&amp=&"},
        // What the wiki sets aside (<nowiki>, <pre>) is no part of an encoded text or a padding;
        // lc and uc change the text around it.
        {"{{urlencode:x<nowiki/>y}} {{urlencode:x<pre id=\"one\">two</pre>y|PATH}} "
         "{{anchorencode:x<nowiki>z</nowiki>y}} {{padleft:|2|x<nowiki/>y}} "
         "{{padright:a|3|<nowiki/>}} "
         "{{uc:a<nowiki>b</nowiki>c}} {{lc:<NOWIKI x}}",
         "xy xy xy xy a A<nowiki>b</nowiki>C <nowiki x"},
        {"{{#language:de}} {{#language:de|en}} {{#language:ja|en}} {{#language:xx}}",
         "Deutsch German Japanese xx"},
        {"a{{!}}b{{=}}c", "a|b=c"},
        {"{{#rel2abs:../x}} {{#rel2abs:./y|Help:A/B}} {{#rel2abs:/z|A}} {{#rel2abs:a/./b/../c}} "
         "{{#rel2abs:../..}}",
         "Help:Guide/Part/x Help:A/B/y A/z a/c Help:Guide"},
        {"{{#rel2abs:../../../../x}}",
         ERROR_TEXT("Error: Invalid depth in path: &quot;../../../../x&quot; (tried to access a "
                    "node above the root node).")},
        {"{{#titleparts:A/B/C/D|2}} {{#titleparts:A/B/C/D|2|2}} {{#titleparts:A/B/C/D|-1}} "
         "{{#titleparts:A/B/C/D||-1}} {{#titleparts:A/B/C/D}}",
         "A/B B/C A/B/C D A/B/C/D"},
    };
    check(cases, std::size(cases));
    // The script's address comes from the edit address, on link_base's host; an edit address
    // that is no script's leaves the query on the page's own address. SERVER and SERVERNAME are
    // link_base's host, when it has one.
    for (auto [base, edit, address] :
         {std::tuple{"https://w.example/wiki/", (const char *)nullptr,
                     "https://w.example/index.php?title=A_b&action=edit https://w.example "
                     "w.example"},
          std::tuple{"/wiki/", "/w/index.php?title={title}&action=edit",
                     "/w/index.php?title=A_b&action=edit  "},
          std::tuple{"/wiki/", "/edit/{title}", "/wiki/A_b?action=edit  "}}) {
        wtpage_options options;
        wtpage_options_init(&options, sizeof options);
        options.flags = WTPAGE_EXPAND_ONLY;
        options.link_base = base;
        options.edit_url = edit;
        options.template_lookup = lookup;
        options.template_context = const_cast<template_map *>(&k_templates);
        rendered r = render("{{fullurl:A b|action=edit}} {{SERVER}} {{sErVeRnAmE}}", &options);
        ASSERT_TRUE(r.ok) << r.error.message;
        EXPECT_EQ(r.body, address);
    }
}

// #tag builds the tag, so a note made through it renders as one.
TEST(ParserFunctions, TagBuildsExtensionTags) {
    const function_case cases[] = {
        {"{{#tag:ref|a note|name=\"n1\"|group=g}}", "<ref name=\"n1\" group=\"g\">a note</ref>"},
        {"{{#tag:references}} {{#tag:nowiki|{{Hi}}}}", "<references/> <nowiki>Hello you</nowiki>"},
        {"{{#tag:span|text|class=x}} {{#tag:script|x}}",
         "<span class=\"x\">text</span> <span class=\"error\">Unknown extension tag "
         "&quot;script&quot;</span>"},
    };
    check(cases, std::size(cases));
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.template_lookup = lookup;
    options.template_context = const_cast<template_map *>(&k_templates);
    rendered r = render("Text{{#tag:ref|The note.}}\n\n{{#tag:references}}", &options);
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.body.find("The note."), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("<sup"), std::string::npos) << r.body;
}

TEST(ParserFunctions, SortKeyAndDisplayTitleGoToTheMetadata) {
    expansion e = expand_only("a{{DEFAULTSORT:Smith, John}}b{{DISPLAYTITLE:''Guide''}}");
    EXPECT_EQ(e.wikitext, "ab");
    EXPECT_EQ(e.metadata["defaultsort"], "Smith, John");
    EXPECT_EQ(e.metadata["displaytitle"], "''Guide''");
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.template_lookup = lookup;
    options.template_context = const_cast<template_map *>(&k_templates);
    rendered r = render("{{DEFAULTSORT:Key}}Text", &options);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(json::parse(r.metadata)["defaultsort"], "Key");
    EXPECT_FALSE(json::parse(r.metadata).contains("displaytitle"));
}

TEST(ParserFunctions, SiteNameAndPageTimeAreOptions) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.flags = WTPAGE_EXPAND_ONLY;
    options.site_name = "Wikibooks";
    options.now = 86400 * 365;
    rendered r =
        render("{{SITENAME}} {{ns:5}} {{FULLPAGENAME:Project:x}} {{CURRENTYEAR}}", &options);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.body, "Wikibooks Wikibooks talk Wikibooks:X 1971");
}

// The expanded wikitext: what expansion made, before any page rule.
TEST(ExpandedWikitext, IsThePageAfterExpansion) {
    const function_case cases[] = {
        {"{{Hi|Ann}} <!-- gone -->{{#if:x|shown}}", "Hello Ann shown"},
        {"<nowiki>{{Hi}}</nowiki> <ref>{{Hi}}</ref> <pre>{{{1}}}</pre>",
         "<nowiki>{{Hi}}</nowiki> <ref>Hello you</ref> <pre>{{{1}}}</pre>"},
        // Calls shown as written keep their braces as they are.
        {"{{Shown}} {{ }} {{a\nb|x}} {{subst:Hi}}", "{{{1}}} {{ }} {{a\nb|x}} {{subst:Hi}}"},
        // A template the lookup does not know is a link to it, as on the wiki.
        {"{{Nowhere|x}} {{:Missing page}} {{:Main page}}",
         "[[:Template:Nowhere]] [[:Missing page]] text"},
        {"== {{Hi}} ==\n* {{PAGENAME}}", "== Hello you ==\n* Guide/Part/Step"},
        // A template's NUL and DEL read as the page's do: U+FFFD.
        {"{{Odd bytes}}", "a\uFFFDb\uFFFD"},
    };
    check(cases, std::size(cases));
    // Without a lookup the functions still run and every template is missing.
    expansion bare = expand_only("{{Hi}} {{#expr:2+2}}", "Page", 0, nullptr);
    EXPECT_EQ(bare.wikitext, "[[:Template:Hi]] 4");
    EXPECT_EQ(bare.metadata["expansion"]["expanded"], 0);
}

}  // namespace
}  // namespace wt_page_test
