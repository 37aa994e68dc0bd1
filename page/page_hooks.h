// page_hooks.h - the page's constructs written by the renderer's hooks where their placeholders
// stand, during the one render of the wikitext (internal).
#pragma once

#include "page_state.h"

constexpr uint64_t k_no_placeholder = UINT64_MAX;

// The placeholder whose marker starts at text[0] (a DEL) and, in *end, where the marker ends;
// k_no_placeholder (and *end 1) when no marker starts there.
uint64_t read_placeholder_marker(const char *text, uint64_t length, uint64_t *end);

// Where the placeholders ended before a fragment (a cell, a note) added its own.
struct placeholder_mark {
    uint64_t html_length;
    uint64_t count;
};
inline placeholder_mark mark_placeholders(const page_state *state) {
    return {state->placeholder_html.length, state->placeholders.size()};
}
// A placeholder is written once: when the fragment's HTML holds its own placeholders' HTML (no
// marker is left in it), theirs goes, and the room is used again.
void drop_written_placeholders(page_state *state, placeholder_mark mark, const wt_buf *html);

// Renders `length` bytes of the page's wikitext to `out` with its placeholders' HTML in their
// stead. 0 when memory ran out.
int render_with_placeholders(page_state *state, const char *text, uint64_t length, wt_buf *out);
