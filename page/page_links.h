// page_links.h - the scan's links: categories, interlanguage links, files and redirects
// (internal).
#pragma once

#include "page_state.h"
#include "wt_page_contract.h"

struct link_open {
    uint64_t open;
    bool is_file;
    uint64_t file;  // its entry in state->files, or UINT64_MAX
};
struct link_matcher {
    page_array<link_open> open;
    uint64_t open_files;
    bool in_gallery;         // set by the scan: the "[[" stands inside a gallery
    closer_memo next_close;  // the next "]]"
};
// "[[" at pos: a category or interlanguage link is handled whole (returns the bytes consumed);
// anything else is pushed and returns 2.
uint64_t open_link(page_state *state, link_matcher *m, uint64_t pos);
// "]]" at pos.
void close_link(page_state *state, link_matcher *m, uint64_t pos);
// A redirect at the page's start: marks it and records the target.
void scan_redirect(page_state *state);
// A redirect at the start of src[0, length) ("#REDIRECT [[Target]]"): its '#', its link's
// "[[" and end, and its target (trimmed, perhaps empty). False when the text is no redirect.
struct redirect_link {
    uint64_t hash;
    uint64_t link;
    uint64_t end;
    page_slice target;
};
bool read_redirect(const char *src, uint64_t length, const page_config *config, redirect_link *out);
// The caption of a file link's inside (after the namespace), or an empty slice.
page_slice file_caption(const char *src, uint64_t inner_start, uint64_t inner_end);
