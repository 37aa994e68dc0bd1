// page_emit.h - the wikitext the core renders: the source without what the scan removed, with a
// placeholder for each replacement, and the placeholders' HTML (internal).
#pragma once

#include "page_state.h"

// Where an emission stands in each replacement array. Every emission moves forward through the
// source, so one cursor per array keeps the lookups linear; passes that visit the source in an
// order of their own (the notes) keep cursors of their own.
struct emit_cursors {
    uint64_t tag, file, ref, list, citation, table, category, behaviour_switch;
};

// Writes the page's wikitext to `out`. 0 when memory ran out.
int emit_wikitext(page_state *state, wt_buf *out);
// Writes the wikitext of src[start, end), where bytes at removal depth `base` are the text and
// replacements one deeper become placeholders.
int emit_range(page_state *state, emit_cursors *at, uint64_t start, uint64_t end, uint8_t base,
               wt_buf *out);
// Appends the core's HTML of src[start, end) (as emit_range reads it); a lone paragraph comes out
// without its <p>, so a one-line cell or note stays inline.
int render_range_html(page_state *state, emit_cursors *at, uint64_t start, uint64_t end,
                      uint8_t base, wt_buf *out);
// Renders wikitext the page built for a construct (a caption, a citation) inline into `out` when
// `built`, and frees it. 0 when building it or rendering it ran out of memory.
int append_built_wikitext(int built, wt_buf *wikitext, wt_buf *out);
// Writes the HTML of the captions of files that are not shown, one after another, so their links
// can be collected. 0 when memory ran out.
int render_hidden_captions(page_state *state, wt_buf *out);
