// page_emit.h - the wikitext the core renders: the source without what the scan removed, with a
// placeholder for each replacement, and the placeholders' HTML (internal).
#pragma once

#include "page_state.h"

// Writes the page's wikitext to `out`. 0 when memory ran out.
int emit_wikitext(page_state *state, wt_buf *out);
// Writes the HTML of the captions of files that are not shown, one after another, so their links
// can be collected. 0 when memory ran out.
int render_hidden_captions(page_state *state, wt_buf *out);
