// wt_parser.h - the three workers behind the converting exports (internal).
//
// Each appends its whole output to `out` and returns 1, or returns 0 when given no output buffer or
// when `out` failed (memory ran out): its contents are then incomplete.
#pragma once

#include "wt_buffer.h"
#include "wt_rules.h"

// Whole document to an HTML fragment. `reserved` is accepted and never read.
int wt_parse_to_html(const char *text, void *reserved, wt_buf *out);
// The same under either rule set: the exports use the core's, the page library the wiki's.
int wt_render_html(const char *text, rule_set rules, wt_buf *out);
// The same over `length` bytes, with the caller's hooks (null: none).
int wt_render_hooked(const char *text, uint64_t length, rule_set rules, const render_hooks *hooks,
                     wt_buf *out);
// Internal links as [{"target":…,"text":…},…].
int wt_extract_links_json(const char *text, wt_buf *out);
// Headings as [{"level":…,"text":…,"anchor":…},…].
int wt_extract_headings_json(const char *text, wt_buf *out);
