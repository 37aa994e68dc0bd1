// wt_page_contract.h - the core's internals the page library may use, and nothing else: its
// include path holds this directory only, so the compiler keeps it to them. What is declared
// here changes together with the page library; every other internal is the core's to change.
#pragma once

#include <cstdint>

#include "../wt_buffer.h"   // wt_buf, its appenders and the JSON string writer
#include "../wt_hooks.h"    // the renderer's calls into the page: hrefs, ids, markers
#include "../wt_markers.h"  // literals, find_marker, starts_with, the closer memo
#include "../wt_parser.h"   // the workers: wt_render_html under a rule set, the three core forms
#include "../wt_rules.h"    // rule_set and the per conversion run
#include "../wt_scan.h"     // find_first_of
#include "../wt_text.h"     // the whitespace sets, trimming and case folding

// The core nests lists no deeper: list markers beyond this belong to the item text.
constexpr int k_max_list_depth = 64;

// Removes the core's whitespace from both ends of a slice in place (inline: it runs for every
// line and every link).
inline void trim_both(const char **start, uint64_t *count) {
    if (start == nullptr || count == nullptr || *start == nullptr || *count == 0) return;
    trim_by(start, count, is_wiki_space);
}

// Appends the anchor id of a heading text (spaces to '_', HTML-sensitive characters dropped).
void generate_anchor(const char *text, uint64_t length, wt_buf *out);

// Renders one slice of inline wikitext under the run's rules (null: the core's, every unlabelled
// external link shown as [1]). The slice is a scope of its own.
void parse_inline_internal(const char *text, uint64_t length, wt_buf *out, render_run *run);
// 1 when a character reference starts at p (a '&'), looking at no more than `available` bytes.
int is_html_entity(const char *p, uint64_t available);
// The same in the wiki's language, which also knows "&AMP;", "&LT;", "&GT;" and "&QUOT;".
int is_wiki_entity(const char *p, uint64_t available);
// Text shown as it is written, its markup escaped but its character references read, as the wiki
// shows a nowiki's or a <pre>'s content.
void write_text_with_references(const char *text, uint64_t length, wt_buf *out);
// 1 when name[0, length) names, in any case, an HTML tag the wiki allows.
int is_wiki_tag_name(const char *name, uint64_t length);
// The attributes the wiki allows on tag `name` (lower case), read from its attribute text and
// written cleaned and escaped, each after a space; nothing for a tag off the wiki's list.
void write_wiki_tag_attributes(const char *name, const char *attributes, uint64_t n, wt_buf *out);
// 1 when an allowed inline tag starts at p (a '<'); its length goes to *matched.
int match_allowed_tag(const char *p, uint64_t available, uint64_t *matched);
