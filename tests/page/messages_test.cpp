// Interface messages ({{int:}}, {{MediaWiki:…}}), the template prefixes msgnw, msg and raw,
// special pages and the names no function has, read through the expanded wikitext.
#include <string>

#include "page_support.h"

namespace wt_page_test {
namespace {

const template_map k_pages = {
    {"Echo", "{{{1|none}}}"},
    {"MediaWiki:Greeting", "Hello $1 and $2{{{1|}}}"},
    {"MediaWiki:Mainpage", "Our front page"},  // the host's page wins over the built-in text
    {"MediaWiki:Heading", "== {{int:ok}} =="},
    {"MediaWiki:Again", "{{int:again}}"},
    {"MediaWiki:Calls back", "{{Caller|x}}"},
    {"Caller", "[{{int:calls back}}]"},
};

std::string expanded(const std::string &page, unsigned flags = WTPAGE_MARK_MISSING_TEMPLATES) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.flags = WTPAGE_EXPAND_ONLY | flags;
    options.title = "Guide";
    options.template_lookup = lookup;
    options.template_context = const_cast<template_map *>(&k_pages);
    rendered r = render(page, &options);
    EXPECT_TRUE(r.ok) << r.error.message;
    return r.body;
}

struct message_case {
    const char *page;
    const char *wikitext;
};

void check(const message_case *cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].page);
        EXPECT_EQ(expanded(cases[i].page), cases[i].wikitext);
    }
}

TEST(Messages, IntReadsTheHostsPagesThenTheBuiltInTexts) {
    const message_case cases[] = {
        // The arguments fill $1, $2, …; one not given stays as written, and the text is expanded
        // where the call stands.
        {"{{int:greeting| you |us}}", "Hello you and us"},
        {"{{int:Greeting|you}}", "Hello you and $2"},
        {"{{Echo|{{int:greeting|a|b}}}}", "Hello a and b"},
        // Built-in English texts, by a key in any case of its first letter.
        {"{{int:history_short}} {{int:History short}} {{int:ok}}", "History History OK"},
        {"{{int:youhavenewmessages|lots of money|not!}}", "You have lots of money (not!)."},
        {"{{int:mainpage}}", "Our front page"},
        // A message no one has shows its key, escaped; without a key the call is text.
        {"{{int:no such message}} {{int:<b>}}", "⧼no such message⧽ ⧼&lt;b&gt;⧽"},
        {"{{int:}}", "{{int:}}"},
        {"{{int:heading}}", "== OK =="},
    };
    check(cases, std::size(cases));
}

TEST(Messages, MediaWikiPagesFallBackToTheMessages) {
    const message_case cases[] = {
        {"{{MediaWiki:Mainpage}}", "Our front page"},
        {"{{MediaWiki:history_short}} {{mediawiki:History short}}", "History History"},
        // Neither a page nor a message: the missing page's link, its first letter as titles have.
        {"{{MediaWiki:nothing here}}", "[[:MediaWiki:Nothing here]]"},
        {"{{Special:search}}", "[[:Special:Search]]"},
    };
    check(cases, std::size(cases));
}

TEST(Messages, MessagesCannotLoopForEver) {
    // A message that calls the template calling it is a template loop.
    EXPECT_EQ(expanded("{{Caller}}"),
              "[<span class=\"error\">Template loop detected: [[Template:Caller]]</span>]");
    // One that names itself stops at the nesting cap, reported, not in a crash.
    std::string again = expanded("{{int:again}}");
    EXPECT_EQ(again.find("{{"), std::string::npos) << again;
}

TEST(Messages, TemplatePrefixesAndSpecialPages) {
    const message_case cases[] = {
        // msgnw shows the wikitext; a missing template's link as text too.
        {"{{msgnw:Echo}}", "&#123;&#123;&#123;1&#124;none&#125;&#125;&#125;"},
        {"{{msgnw:msg}}", "&#91;&#91;:Template:Msg&#93;&#93;"},
        // msg: and raw: only say a template is meant.
        {"{{raw:Echo|a}} {{MSG:Echo}} {{raw:Quarry}}", "a none [[:Template:Quarry]]"},
        // #special gives a special page's title by any alias; an unknown one as written.
        {"{{#special:RandomPage}} {{#special:BaDtItLe}} {{#special:Foobar}} "
         "{{#special:prefix index/A b}} {{#special:[x]}}",
         "Special:Random Special:Badtitle Special:Foobar Special:Prefix index/A b "
         "Special:Badtitle"},
        {"{{#special:Recentchanges/a b}} {{#speciale:search/a b}}",
         "Special:RecentChanges/a b Special:Search/a_b"},
        // DEFAULTSORT sets a value only: alone it calls a template. A category no title can
        // name has no pages; another's count is the wiki's database's, not here.
        {"{{DEFAULTSORT}} {{PAGESINCATEGORY:<bogus>}} [{{PAGESINCATEGORY:Foo}}]",
         "[[:Template:DEFAULTSORT]] 0 []"},
        // A function name no wiki has is text; an extension's shows nothing here.
        {"{{#foo:bar|bat}} {{#foo}} [{{#property:P31}}]", "{{#foo:bar|bat}} {{#foo}} []"},
    };
    check(cases, std::size(cases));
}

}  // namespace
}  // namespace wt_page_test
