// Template expansion from the caller's templates: parameters, defaults, nesting, inclusion tags,
// parser functions, missing templates, and the limits no page can break.
#include <nlohmann/json.hpp>

#include <string>

#include "page_support.h"

namespace wt_page_test {
namespace {

using nlohmann::json;
struct expanded {
    std::string text;
    json expansion;
};

expanded expand(const std::string &page, const template_map &templates, unsigned flags = 0) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.format = WTPAGE_FORMAT_TEXT;
    options.flags = flags;
    options.template_lookup = lookup;
    options.template_context = const_cast<template_map *>(&templates);
    rendered r = render(page, &options);
    EXPECT_TRUE(r.ok) << r.error.message;
    expanded out;
    out.text = r.body;
    while (!out.text.empty() && out.text.back() == '\n') out.text.pop_back();
    if (r.ok) out.expansion = json::parse(r.metadata)["expansion"];
    return out;
}

const template_map k_templates = {
    {"Greet", "Hello, {{{1|nobody}}}{{{punct|!}}}"},
    {"Pair", "{{{1}}}+{{{2}}}"},
    {"Outer", "[{{Inner|{{{1}}}}}]"},
    {"Inner", "<{{{1}}}>"},
    {"Doc", "<noinclude>Documentation. </noinclude>kept<includeonly> included</includeonly>"},
    {"Only",
     "not this<onlyinclude>this</onlyinclude> nor this<onlyinclude>, and this</onlyinclude>"},
    {"If", "{{#if:{{{1|}}}|yes {{{1}}}|no}}"},
    {"Eq", "{{#ifeq:{{{1}}}|{{{2}}}|same|different}}"},
    {"Sw", "{{#switch:{{{1}}}|a=Alpha|b|c=B or C|#default=Other}}"},
    {"SwLast", "{{#switch:{{{1}}}|a=Alpha|Last}}"},
    {"Upper", "{{uc:{{{1}}}}} {{formatnum:{{{2}}}}}"},
    {"Named", "{{{ key }}}/{{{other|none}}}"},
    {"Self", "again {{Self}}"},
    {"Ping", "ping {{Pong}}"},
    {"Pong", "pong {{Ping}}"},
    {"Link", "[[{{{1}}}|the {{{1}}}]]"},
    {"Table", "\n{| class=\"wikitable\"\n| {{{1}}}\n|}\n"},
    {"Unknown user", "{{Nowhere}}x"},
    {"Dynamic", "{{{{{1}}}|dyn}}"},
    {"Bullet", "* {{{1}}}"},
    {"Numbered", "# {{{1}}}"},
    {"Bracket", "[{{{1}}}]"},
    {"ByValue", "{{{{{{1}}}}}}"},
    {"OnlyParts",
     "<onlyinclude>a<noinclude>b</noinclude><includeonly>c</includeonly></onlyinclude>"},
    {"Old", "#REDIRECT [[Template:Pair]]"},
    {"Older", "#redirect: [[template:old]]"},
    {"To page", "#REDIRECT [[Some page#Part]]"},
    {":Some page", "page text"},
    {"Loop A", "#REDIRECT [[Template:Loop B]]"},
    {"Loop B", "#REDIRECT [[Template:Loop A]]"},
    {"IfGiven", "{{#if:{{{x}}}|given|none}} {{#if:{{{x|}}}|given|none}}"},
    {"Safesubst", "s{{{1}}}"},
    {"Lc", "L"},
    {"RefArg", "<ref>{{{1}}} {{{2|d}}} {{Greet|{{{1}}}}}</ref>"},
    {"TagRef", "{{#tag:ref|{{{1}}}}}"},
};

// Citations and note lists the lookup does not know stay for the page to render, arguments
// expanded; one the lookup knows is its text.
TEST(Expansion, UnknownCitationsAndNoteListsRenderAsWithoutALookup) {
    const template_map templates = {
        {"Src", "{{#tag:ref|{{cite web|title={{{1}}}|url=http://x.org}}}}"},
        {"Cite book", "book {{{title}}}"}};
    rendered plain = render("a<ref>{{cite web|title=T|url=http://x.org}}</ref>\n{{reflist}}\nb");
    ASSERT_TRUE(plain.ok);
    ASSERT_NE(plain.body.find("x.org"), std::string::npos);
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.template_lookup = lookup;
    options.template_context = const_cast<template_map *>(&templates);
    rendered r = render("a{{Src|T}}\n{{reflist}}\nb", &options);
    ASSERT_TRUE(r.ok) << r.error.message;
    EXPECT_EQ(r.body, plain.body);
    EXPECT_EQ(expand("{{cite book|title=X}}", templates).text, "book X");
    // Real ones that need modules or tag functions, which are not here, would show less.
    const template_map wrappers = {
        {"Src", "{{#tag:ref|{{cite web|title={{{1}}}|url=http://x.org}}}}"},
        {"Cite web", "{{#invoke:Citation/CS1|citation|CitationClass=web}}"},
        {"Reflist", "{{#tag:references|{{{refs|}}}|group={{{group|}}}}}"}};
    options.template_context = const_cast<template_map *>(&wrappers);
    rendered wrapped = render("a{{Src|T}}\n{{reflist}}\nb", &options);
    ASSERT_TRUE(wrapped.ok) << wrapped.error.message;
    EXPECT_EQ(wrapped.body, plain.body);
}

// Without the page's own citations, only the wiki's templates render them: one the lookup knows
// is its text, a missing one is what any missing template is (a link when marked), and the notes
// are still listed at the page's end.
TEST(Expansion, BuiltinCitationsCanBeTurnedOff) {
    const template_map templates = {{"Cite book", "book {{{title}}}"}};
    const char page[] =
        "a<ref>{{cite web|title=T|url=http://x.org}}</ref> {{cite book|title=X}}\n{{reflist}}";
    // A ref left empty is the wiki's error, as there.
    EXPECT_EQ(expand(page, templates, WTPAGE_NO_BUILTIN_CITATIONS).text,
              "aCite error: Invalid <ref> tag; refs with no name must have content book X");
    EXPECT_EQ(
        expand(page, templates, WTPAGE_NO_BUILTIN_CITATIONS | WTPAGE_MARK_MISSING_TEMPLATES).text,
        "a[1] book X Template:Reflist\n\n1. Template:Cite web");
    // Without a lookup too: the page's own rendering of the citation is not used.
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.format = WTPAGE_FORMAT_TEXT;
    options.flags = WTPAGE_NO_BUILTIN_CITATIONS;
    rendered bare = render("a {{cite book|title=X}} b", &options);
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(bare.body.find('X'), std::string::npos) << bare.body;
}

TEST(Expansion, ParametersDefaultsAndNesting) {
    struct expansion_case {
        const char *page;
        const char *text;
    };
    const expansion_case cases[] = {
        {"{{Greet|World}}", "Hello, World!"},
        {"{{Greet}}", "Hello, nobody!"},
        {"{{greet|World|punct=?}}", "Hello, World?"},
        {"{{Template:Greet| World }}", "Hello,  World !"},  // positional values keep spaces
        {"{{Named| key = v }}", "v/none"},
        {"{{Named|key=a|key=b}}", "b/none"},  // the last one given wins
        {"{{Pair|a|b}} {{Pair|2=y|1=x}}", "a+b x+y"},
        {"{{Outer|x}}", "[<x>]"},
        {"{{Greet|{{Pair|a|b}}}}", "Hello, a+b!"},
        {"{{Greet<!-- a comment -->|World}}", "Hello, World!"},
        // Comments and line breaks around a name go; one left between its words is no name.
        {"{{Greet\n<!-- a comment -->\n  |World}} {{\n <!--x--> Gr<!--x-->eet \n <!--x-->\n\n|W}}",
         "Hello, World! Hello, W!"},
        {"{{Gr\n<!--x-->eet|W}}", "{{Gr eet|W}}"},
        {"{{Dynamic|Greet}}", "Hello, dyn!"},
        {"{{Doc}}", "kept included"},
        {"{{Only}}", "this, and this"},
        {"{{If|x}} {{If}} {{If| }}", "yes x no no"},
        // A parameter not given and without a default stands as written, so it is not empty.
        {"{{IfGiven}} {{IfGiven|x=}}", "given none none none"},
        {"{{Eq|a|a}} {{Eq|a|b}} {{Eq|01|1.0}} {{Eq|-0|0}}", "same different same same"},
        {"{{Sw|a}} {{Sw|b}} {{Sw|c}} {{Sw|z}}", "Alpha B or C B or C Other"},
        {"{{SwLast|a}} {{SwLast|q}}", "Alpha Last"},
        // A match falls through every valueless case after it to the next value.
        {"{{#switch:a|a|b|c=x|d=y}} {{#switch:b|a|b|c=x}}", "x x"},
        // Only a whole number compares as a number.
        {"{{#ifeq:1a|1|yes|no}} {{#ifeq:1|1a|yes|no}} {{#ifeq:1.|1|yes|no}}", "no no yes"},
        {"{{#ifeq:1.50|01.5|yes|no}} {{#ifeq:-1|1|yes|no}}", "yes no"},
        // #default stands anywhere; a later case that matches still wins.
        {"{{#switch:b|#default=D|b=B}} {{#switch:q|#default=D|b=B}}", "B D"},
        {"{{Upper|straße|1234567}}", "STRAßE 1,234,567"},
        {"{{#if: {{Greet}} | shown }}", "shown"},
        {"{{#if: <!-- nothing --> | shown | hidden }}", "hidden"},
        {"a {{Missing|x}} b", "a  b"},
        {"{{{1|page default}}}", "page default"},
        {"<nowiki>{{Greet}}</nowiki> <!-- {{Greet}} -->", "{{Greet}}"},
        // What nowiki and pre hold keeps its comments, in a call's arguments too.
        {"<nowiki>a<!-- b --></nowiki> {{Greet|<nowiki><!-- c --></nowiki>}} <pre x><!--d--></pre>",
         "a<!-- b --> Hello, <!-- c -->!\n\n<!--d-->"},
        // A line of nothing but comments goes whole: the lines either side stay one paragraph.
        {"a\n <!-- c --> <!-- d -->\nb {{Greet}}\n<!-- e -->x\n\nc", "a b Hello, nobody! x\n\nc"},
        // A line of comments alone goes with its line feed: the lines around it stay one
        // paragraph. Beside text a comment leaves its line.
        {"a\n<!-- c -->\nb\n \t<!--x--> <!--y-->\nc", "a b c"},
        {"a <!--x-->\n\nb\n<!--y--> c", "a\n\nb\n\nc"},
        // On the page itself inclusion tags go but their lines stay (unlike a comment's), and
        // <includeonly> parts go whole; a stray </includeonly> is text, unless in <nowiki>.
        {"a\n<noinclude>\nb\n</noinclude>* c", "a\n\nb\n\n- c"},
        {"a\n<noinclude />\n<includeonly />\nb", "a\n\nb"},
        {"a<includeonly>b</includeonly>c</includeonly>d<includeonly>e", "ac</includeonly>d"},
        {"<nowiki><includeonly>x</nowiki><!-- <includeonly> -->y", "<includeonly>xy"},
        // Braces close nothing inside a link opened after them; braces never closed are text.
        // A function's name without its colon calls a template; "#x" names no page.
        {"{{safesubst|1}} {{lc}} {{lc:AB}} {{#foo}} {{#if}}", "s1 L ab {{#foo}} {{#if}}"},
        // msgnw shows a template's wikitext as written: no list, no link, no call.
        {"{{msgnw:Bullet}} {{msgnw:Link}} {{msgnw:Nowhere}}.",
         "* {{{1}}} [[{{{1}}}|the {{{1}}}]] ."},
        {"{{[[Foo|bar}}]] {{Greet|[[Foo}} {{Greet|[[Foo}}|x]]}}",
         "{{bar}} {{Greet|[[Foo}} Hello, [[Foo}}|x]]!"},
        // Block markup a call gives after text starts a line; at a line's start it needs none.
        {"Intro: {{Bullet|one}}", "Intro:\n\n- one"},
        {"Intro: {{Numbered|one}}", "Intro:\n\n1. one"},
        {"Intro: {{#if:x|* x}}", "Intro:\n\n- x"},
        {"a\n{{Bullet|one}}", "a\n\n- one"},
        {"{{Bracket}} {{Bracket|x}}", "[{{{1}}}] [x]"},  // neither value nor default: as written
        {"{{{x}}} {{{ {{Greet}} }}}", "{{{x}}} {{{ Hello, nobody! }}}"},
        // A run of braces takes three before two.
        {"{{ByValue|k|k=v}}", "v"},
        {"{{{{Greet}}|x}}", ""},
        {"{{OnlyParts}}", "ac"},
        // Numbers compare as numbers, in full, their character references decoded.
        {"{{#switch: 1.0|1=one|#default=none}} {{#ifeq: 1e3|1000|eq|ne}}", "one eq"},
        {"{{#ifeq:1a|1|yes|no}} {{#ifeq:-.50|-0.5e0|yes|no}} {{#ifeq:0|-0.0|yes|no}}",
         "no yes yes"},
        {"{{#ifeq: &amp; | & | eq | ne }} {{#switch:&lt;|<=lt}} {{#ifeq:&#65;|A|eq}}", "eq lt eq"},
        // After a match without '=', the next value; a last case without '=' is the default.
        {"{{#switch: a | a | b }} {{#switch:a|a|b|c=x}} {{#switch:z|a=1|last}}", "b x last"},
        {"{{#switch:z|#default|b=after|c=d}} {{#switch:z|#default=dflt|z}}", "after z"},
        {"{{formatnum:1,234|R}} {{formatnum:-5}} {{formatnum:1e3}}", "1234 \u22125 1,000"},
        {"{{formatnum:1234567|NOSEP}} {{formatnum:1.5e-2}} {{formatnum:12.5E2 m}}",
         "1234567 0.015 1,250 m"},
        {"{{formatnum:\u22121,234.5|R}} {{formatnum:3-4}}", "-1234.5 3\u22124"},
        // Template redirects are followed.
        {"{{Old|x|y}} {{Older|a|b}} {{To page}}", "x+y a+b page text"},
        {"{{safesubst:Greet|World}} {{ SAFESUBST: Greet }} {{{{{|safesubst:}}}Greet}}",
         "Hello, World! Hello, nobody! Hello, nobody!"},
        {"{{subst:Greet|a}} {{safesubst:#if:x|y}}", "{{subst:Greet|a}} y"},
        // A name that can name no page is text, what it holds expanded.
        {"{{ }} {{Greet[x]}} {{a>b}}", "{{ }} {{Greet[x]}} {{a>b}}"},
        {"x {{a\nb|{{Greet}}}} y", "x {{a b|Hello, nobody!}} y"},
        {"{{ {{Bracket}} }}", "{{ [{{{1}}}] }}"},
        // A ref's content is read later as the page's own: no parameter has a value there but
        // its default. One #tag builds is made of the expanded value.
        {"{{RefArg|x}} {{TagRef|y}}", "[1] [2]\n\n1. {{{1}}} d Hello, {{{1}}}!\n2. y"},
    };
    for (const expansion_case &c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(expand(c.page, k_templates).text, c.text);
    }
}

TEST(Expansion, ExpandsBeforeThePageRules) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.template_lookup = lookup;
    options.template_context = const_cast<template_map *>(&k_templates);
    rendered r = render("{{Link|Paris}}\n{{Table|cell}}", &options);
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.body.find("href=\"/wiki/Paris\""), std::string::npos) << r.body;
    json meta = json::parse(r.metadata);
    EXPECT_EQ(meta["links"], json::parse(R"([{"target":"Paris","text":"the Paris"}])"));
    EXPECT_EQ(meta["expansion"]["expanded"], 2);
    // The templates JSON still lists the page's own calls.
    options.flags = WTPAGE_TEMPLATES_JSON;
    result_ptr calls(wtpage_render("{{Link|Paris}}", 14, &options, nullptr));
    ASSERT_TRUE(calls);
    EXPECT_EQ(json::parse(calls->templates)[0]["name"], "Link");
}

TEST(Expansion, MissingTemplatesCanBeMarked) {
    EXPECT_EQ(expand("{{Unknown user}}", k_templates).text, "x");
    expanded marked = expand("{{Unknown user}}", k_templates, WTPAGE_MARK_MISSING_TEMPLATES);
    EXPECT_EQ(marked.text, "Template:Nowherex");
    // {{:Page}} calls a page of the main namespace.
    EXPECT_EQ(expand("{{:Nowhere}}", k_templates, WTPAGE_MARK_MISSING_TEMPLATES).text, "Nowhere");
    // The mark is the wiki's wikitext, which <nowiki> shows as it is.
    EXPECT_EQ(
        expand("{{#tag:nowiki|{{Nope}} {{:nope}}}}", k_templates, WTPAGE_MARK_MISSING_TEMPLATES)
            .text,
        "[[:Template:Nope]] [[:Nope]]");
    // A name in one of the site's namespaces is that page; another colon is part of the name.
    EXPECT_EQ(expand("{{#tag:nowiki|{{MediaWiki:Nope}} {{help:Nope}} {{Foo:bar}}}}", k_templates,
                     WTPAGE_MARK_MISSING_TEMPLATES)
                  .text,
              "[[:MediaWiki:Nope]] [[:Help:Nope]] [[:Template:Foo:bar]]");
}

TEST(Expansion, LoopsAreCutAndReported) {
    expanded self = expand("{{Self}}", k_templates);
    // The repeated call shows the wiki's message where it stands.
    EXPECT_EQ(self.text, "again Template loop detected: Template:Self");
    EXPECT_EQ(self.expansion["errors"], json::parse(R"(["template loop cut: Self"])"));
    expanded mutual = expand("{{Ping}}", k_templates);
    EXPECT_EQ(mutual.text, "ping pong Template loop detected: Template:Ping");
    EXPECT_EQ(mutual.expansion["errors"], json::parse(R"(["template loop cut: Ping"])"));
    // A main-namespace page is linked by its own title.
    expanded main = expand("{{:Home}}", template_map{{":Home", "home {{:home}}"}});
    EXPECT_EQ(main.text, "home Template loop detected: Home");
    expanded redirects = expand("a{{Loop A}}b", k_templates);
    EXPECT_EQ(redirects.text, "ab");
    EXPECT_EQ(redirects.expansion["errors"], json::parse(R"(["template redirect loop: Loop A"])"));
}

TEST(Expansion, DepthIsCapped) {
    // Chain0 calls Chain1, ... : each level adds a byte until the cap.
    template_map chain;
    for (int i = 0; i < 60; ++i)
        chain["Chain" + std::to_string(i)] = "x{{Chain" + std::to_string(i + 1) + "}}";
    expanded r = expand("{{Chain0}}", chain);
    EXPECT_EQ(r.text, std::string(WTPAGE_EXPANSION_DEPTH, 'x'));
    ASSERT_EQ(r.expansion["errors"].size(), 1u);
    EXPECT_NE(r.expansion["errors"][0].get<std::string>().find("deeper than 40"),
              std::string::npos);
}

TEST(Expansion, NestingIsCapped) {
    // Constructs inside constructs, with no template between them: each level is a frame of the
    // expander's own, so past the cap the rest is left out and reported, not recursed into.
    std::string page;
    for (int i = 0; i < 150; ++i) page += "{{#if:x|" + std::to_string(i % 10);
    for (int i = 0; i < 150; ++i) page += "}}";
    expanded r = expand(page, k_templates);
    EXPECT_EQ(r.expansion["errors"],
              json::parse(R"(["constructs nested too deep: not expanded"])"));
    EXPECT_LT(r.text.size(), 150u);
    EXPECT_EQ(r.text.substr(0, 10), "0123456789");
}

TEST(Expansion, ATemplateBombStopsAtTheCap) {
    // Ten templates, each calling the one before ten times: 10^10 bytes if nothing stopped it.
    template_map bomb = {{"B0", "boom"}};
    for (int i = 1; i <= 10; ++i) {
        std::string body;
        for (int k = 0; k < 10; ++k) body += "{{B" + std::to_string(i - 1) + "}}";
        bomb["B" + std::to_string(i)] = body;
    }
    expanded r = expand("{{B10}}", bomb);
    EXPECT_LE(r.text.size(), 4u * 7 + WTPAGE_EXPANSION_BASE);
    ASSERT_EQ(r.expansion["errors"].size(), 1u);
    EXPECT_NE(r.expansion["errors"][0].get<std::string>().find("expansion stopped"),
              std::string::npos);
}

TEST(Expansion, NoLookupLeavesPagesAsTheyWere) {
    for (const document &doc : documents()) {
        SCOPED_TRACE(doc.name);
        template_map none;
        wtpage_options options;
        wtpage_options_init(&options, sizeof options);
        options.template_lookup = lookup;
        options.template_context = &none;
        rendered with = render(doc.text, &options);
        rendered without = render(doc.text);
        ASSERT_TRUE(with.ok && without.ok);
        // Unknown templates go as the page rules remove them; the text around them stays.
        json a = json::parse(with.metadata), b = json::parse(without.metadata);
        EXPECT_EQ(a["headings"].size(), b["headings"].size());
        EXPECT_EQ(a["expansion"]["expanded"], 0);
    }
}

}  // namespace
}  // namespace wt_page_test
