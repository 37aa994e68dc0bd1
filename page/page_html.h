// page_html.h - the last pass: one walk over the core's HTML that writes the page's body (HTML or
// plain text), rewriting internal links and making heading ids unique, and collects the links and
// headings the body shows as JSON (internal). The render wrote the placeholders' HTML already;
// the walk substitutes only those it could not (in preformatted text, a bare URL) and drops
// markers from attributes.
#pragma once

#include "page_state.h"
#include "wt_page_contract.h"

struct page_walk {
    page_state *state;
    wt_buf *body;                      // null: collect links only (captions of files not shown)
    bool text;                         // plain text instead of HTML
    bool collect;                      // the links and headings as JSON are wanted
    wt_buf links_json;                 // "{...},{...}" without brackets
    wt_buf headings_json;              // likewise
    page_names bases;                  // heading ids as the core wrote them, with counts
    page_array<uint64_t> next_suffix;  // parallel to bases: no smaller "_N" is free any more
    page_names ids;                    // the ids handed out
    page_names note_ids;               // the ids the notes hold, once a page id may be one
    bool note_ids_listed;
    // Text output: blank lines owed before the next text, the list stack.
    int pending_breaks;
    bool at_start;
    int list_depth;
    uint64_t list_number[k_max_list_depth];
    bool list_ordered[k_max_list_depth];
    bool item_prefix_pending;
    bool definition_pending;
    bool in_pre;
    // Tables: one line per row of the outermost table, its cells separated by tabs; inside a
    // cell, blocks and nested tables run on with spaces.
    int table_depth;
    uint64_t row_cells;
    bool failed;
};

// `collect`: gather the links and headings; without it the walk only writes the body.
void begin_walk(page_walk *walk, page_state *state, wt_buf *body, bool text, bool collect);
// Walks one piece of the core's HTML. 0 when memory ran out.
int walk_html(page_walk *walk, const char *html, uint64_t length);
void end_walk(page_walk *walk);
