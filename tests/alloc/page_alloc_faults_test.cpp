// page_alloc_faults_test.cpp - the page library when memory runs out: every allocation of a
// rendering refused in turn, and the result is the complete one or an error, nothing between.
//
// The page library keeps nothing process-wide, so no case needs a fresh process: every call
// starts from nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "wt_buffer.h"
#include "wt_parser.h"
#include "wtpage.h"

namespace {

struct outcome {
    bool ok;
    std::string body, metadata, templates;
    int code;
};

outcome run(const std::string &doc, const wtpage_options *options) {
    wtpage_error error;
    wtpage_result *r = wtpage_render(doc.data(), doc.size(), options, &error);
    outcome o{r != nullptr, "", "", "", error.code};
    if (r != nullptr) {
        o.body.assign(r->body, r->body_length);
        o.metadata.assign(r->metadata, r->metadata_length);
        o.templates.assign(r->templates, r->templates_length);
    }
    wtpage_free(r);
    return o;
}

// A link whose target, percent-encoded (three bytes for each of its bytes), outgrows the body's
// block, which is sized from the core's HTML holding the target once: the encoder's reserve is
// then an allocation of its own.
std::string long_foreign_link() {
    std::string target;
    for (int i = 0; i < 300; ++i) target += "\xC3\x84";  // U+00C4
    return "See [[" + target + "|here]].\n";
}

const std::string k_documents[] = {
    "#REDIRECT [[T]]\n== H ==\n== H ==\n{{Infobox|a={{b}}}} text <ref>{{cite web|x}}</ref>\n"
    "[[File:F.png|thumb|[[Cap]] c]] [[Category:C]] [[de:D]] <math>x</math>\n"
    "<syntaxhighlight>code</syntaxhighlight>\n{|\n|t\n|}\n* [[a|b]] [[#H]] [[x?]]\n",
    // Tables and notes: cells through the core, nesting, names shared, groups, lists.
    "{| class=x\n|+ C\n! h !! colspan=2 | i\n|-\n| a<ref name=n>N [[L]]</ref> || b\n|\n{|\n| "
    "in\n|}\n|}\n"
    "x<ref name=n/><ref group=g>{{cite web|last=l|title=t|url=http://u|work=w}}</ref>\n"
    "<references group=g/>\n{{reflist|refs=<ref name=m>M</ref>}}<ref name=m/>\n",
    // Expansion's other paths: a redirect, comparisons, names of no page, a citation needing a
    // module.
    "a {{Old|x}} {{Sw|1e0}} {{a\nb|{{{z}}}}} {{safesubst:B}} {{formatnum:1e3|NOSEP}} {{Cite "
    "news|t}}\n",
    // Ids a note holds, taken by a heading and a span; a marker and a URL inside links.
    "== cite_note-1 ==\n[[A|x<ref>y</ref>]] <span id=\"cite_ref-1\">s</span> [[B|[http://u v]]]\n",
    long_foreign_link(),
    // A variant's conversion (Shilha's runs two tables), its error, headings written as tags.
    "<langconvert from=\"shi-latn\" to=\"shi-tfng\">Test [[L|a]] &amp;</langconvert> "
    "<langconvert from=\"sr-el\" to=\"sr-ec\"/>\n<h2>A & B</h2>\n==<blockquote>q</blockquote>==\n",
    // Parser functions and magic words, errors among them.
    "{{#expr:1/3+(2*3)^2}} {{#expr:1/0}} {{#ifexpr:1|a|b}} {{#iferror:{{#expr:x}}|e}} {{#time:Y "
    "F W|2009-12-25}} {{CURRENTWEEK}} {{TALKPAGENAME}} {{#tag:ref|n|name=x}} {{padleft:7|3}} "
    "{{#rel2abs:../x|A/B}} {{#titleparts:A/B|1}} {{plural:1,0|a|b}} {{anchorencode:a b}} "
    "{{urlencode:a b|WIKI}} {{DEFAULTSORT:K}}{{DISPLAYTITLE:T}} {{#ifexist:B|y}} {{Missing}}\n",
};

// Templates for expansion: a parameter, functions, a nested call, a loop and a redirect.
int lookup(void *, const char *name, size_t length, const char **wikitext, size_t *size) {
    const std::string n(name, length);
    const char *text = n == "Infobox"    ? "{{{a}}} [[X]] {{#if:{{{a|}}}|{{b}}|n}} {{Infobox}}"
                       : n == "B"        ? "<noinclude>doc</noinclude>B {{uc:{{{1|b}}}}}"
                       : n == "Cite web" ? "{{{1}}}"
                       : n == "Old"      ? "#REDIRECT [[Template:B]]"
                       : n == "Sw" ? "{{#switch:{{{1}}}|&#49;=one|#default=d}}{{#ifeq:&amp;|&|y}}"
                       : n == "Cite news" ? "{{#invoke:Citation/CS1|citation}}"
                                          : nullptr;
    if (text == nullptr) return 0;
    *wikitext = text;
    *size = std::char_traits<char>::length(text);
    return 1;
}

// Every k from the first allocation to the last one a rendering makes, in both failure modes:
// one refusal, and memory gone for good from the k-th allocation on.
void check_every_allocation(bool sticky, int format, unsigned flags, bool expand = false) {
    wtpage_options options;
    wtpage_options_init(&options, sizeof options);
    options.format = format;
    options.flags = flags;
    if (expand) options.template_lookup = lookup;
    for (const std::string &doc : k_documents) {
        wt_alloc_count = 0;
        const outcome full = run(doc, &options);
        ASSERT_TRUE(full.ok);
        const uint64_t allocations = wt_alloc_count;
        ASSERT_GT(allocations, 0u);
        for (uint64_t k = 1; k <= allocations; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
            wt_alloc_fail_sticky = sticky;
            wt_alloc_fail_countdown = static_cast<int64_t>(k);
            outcome o = run(doc, &options);
            wt_alloc_fail_countdown = 0;
            wt_alloc_fail_sticky = false;
            wt_alloc_exhausted = false;
            if (o.ok) {
                EXPECT_EQ(o.body, full.body);
                EXPECT_EQ(o.metadata, full.metadata);
                EXPECT_EQ(o.templates, full.templates);
            } else {
                EXPECT_EQ(o.code, WTPAGE_ERROR_MEMORY);
            }
        }
        // Memory back: complete again.
        outcome again = run(doc, &options);
        EXPECT_TRUE(again.ok);
        EXPECT_EQ(again.body, full.body);
    }
}

TEST(PageAllocFaults, MemoryGoneForGoodGivesCompleteOrError) {
    check_every_allocation(true, WTPAGE_FORMAT_HTML, 0);
    check_every_allocation(true, WTPAGE_FORMAT_TEXT, WTPAGE_DROP_FILES);
    check_every_allocation(true, WTPAGE_FORMAT_HTML, WTPAGE_TEMPLATES_JSON);
    check_every_allocation(true, WTPAGE_FORMAT_HTML, WTPAGE_TEMPLATES_JSON, true);
    check_every_allocation(true, WTPAGE_FORMAT_HTML, WTPAGE_EXPAND_ONLY, true);
}

// Whether the core's workers report a refused allocation (return 0) rather than leave a piece
// out: only then can a single refusal inside them be told from success.
bool core_reports_failures() {
    wt_buf out = {};
    wt_alloc_fail_countdown = 1;
    int converted = wt_parse_to_html("== a ==\ntext", nullptr, &out);
    wt_alloc_fail_countdown = 0;
    wt_buf_free(&out);
    return converted == 0;
}

TEST(PageAllocFaults, OneRefusalGivesCompleteOrError) {
    if (!core_reports_failures())
        GTEST_SKIP() << "the core's workers leave pieces out instead of reporting a refusal";
    check_every_allocation(false, WTPAGE_FORMAT_HTML, 0);
    check_every_allocation(false, WTPAGE_FORMAT_TEXT, WTPAGE_DROP_FILES);
    check_every_allocation(false, WTPAGE_FORMAT_HTML, WTPAGE_EXPAND_ONLY, true);
}

TEST(PageAllocFaults, CoreFormsGiveCompleteOrError) {
    const std::string doc = k_documents[0];
    wt_alloc_count = 0;
    wtpage_result *full = wtpage_core_html(doc.data(), doc.size(), nullptr);
    ASSERT_NE(full, nullptr);
    const std::string expected(full->body, full->body_length);
    wtpage_free(full);
    const uint64_t allocations = wt_alloc_count;
    for (uint64_t k = 1; k <= allocations; ++k) {
        wt_alloc_fail_sticky = true;
        wt_alloc_fail_countdown = static_cast<int64_t>(k);
        wtpage_error error;
        wtpage_result *r = wtpage_core_html(doc.data(), doc.size(), &error);
        wt_alloc_fail_countdown = 0;
        wt_alloc_fail_sticky = false;
        wt_alloc_exhausted = false;
        if (r != nullptr)
            EXPECT_EQ(std::string(r->body, r->body_length), expected) << "allocation " << k;
        else
            EXPECT_EQ(error.code, WTPAGE_ERROR_MEMORY);
        wtpage_free(r);
    }
}

// A batch on one thread (so the refusals fall where they are counted, on the caller's thread):
// whatever allocation is refused, each document is its complete result or NULL with the memory
// error, and the count returned is the number of NULLs.
TEST(PageAllocFaults, BatchGivesEachDocumentCompleteOrError) {
    const char *texts[] = {k_documents[0].c_str(), k_documents[1].c_str(), k_documents[0].c_str()};
    size_t lengths[3];
    for (int i = 0; i < 3; ++i) lengths[i] = std::char_traits<char>::length(texts[i]);
    std::string full[3];
    wt_alloc_count = 0;
    for (int i = 0; i < 3; ++i) {
        outcome o = run(texts[i], nullptr);
        ASSERT_TRUE(o.ok);
        full[i] = o.body;
    }
    const uint64_t allocations = wt_alloc_count;
    for (bool sticky : {false, true}) {
        for (uint64_t k = 1; k <= allocations; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + (sticky ? ", for good" : ""));
            wtpage_result *results[3];
            wtpage_error errors[3];
            wt_alloc_fail_sticky = sticky;
            wt_alloc_fail_countdown = static_cast<int64_t>(k);
            size_t failed = wtpage_render_batch(WTPAGE_BATCH_RENDER, texts, lengths, 3, nullptr, 1,
                                                results, errors);
            wt_alloc_fail_countdown = 0;
            wt_alloc_fail_sticky = false;
            wt_alloc_exhausted = false;
            size_t nulls = 0;
            for (int i = 0; i < 3; ++i) {
                if (results[i] != nullptr) {
                    EXPECT_EQ(std::string(results[i]->body, results[i]->body_length), full[i]);
                } else {
                    EXPECT_EQ(errors[i].code, WTPAGE_ERROR_MEMORY);
                    ++nulls;
                }
                wtpage_free(results[i]);
            }
            EXPECT_EQ(failed, nulls);
        }
    }
}

}  // namespace
