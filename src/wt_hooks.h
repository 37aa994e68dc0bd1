// wt_hooks.h - where the renderer hands a construct to its caller instead of writing it itself
// (internal).
//
// The page library renders the wiki's markup with the core's workers; what only it knows (link
// addresses under its base, unique heading ids, the HTML its constructs stand for) it writes
// through these hooks, during the one render, rather than rewriting the HTML afterwards. A null
// set of hooks, or a null member, leaves the renderer's own output.
#pragma once

#include <cstdint>

#include "wt_buffer.h"
#include "wt_rules.h"

// The byte a caller's marker starts with in the wikitext. Inputs never hold it: the page library
// replaces it before scanning, and the core writes it through as text when no hook takes it.
constexpr char k_hook_marker_byte = '\x7F';

struct render_hooks {
    void *context;
    // An internal link's href value for its trimmed target; 0 leaves the renderer's.
    int (*internal_href)(void *context, const char *target, uint64_t length, wt_buf *out);
    // An external link's href value for its URL (bracketed or bare); 0 leaves the renderer's.
    int (*external_href)(void *context, const char *url, uint64_t length, wt_buf *out);
    // A heading's id: under the core's rules for its trimmed text, under the wiki's for its
    // rendered HTML (the wiki names a section by what it shows); 0 leaves the renderer's.
    int (*heading_id)(void *context, const char *text, uint64_t length, wt_buf *out);
    // A marker alone on a line between blank lines: 1 when it is a block's, which then stands in
    // the paragraph's place, written by `marker`.
    int (*is_block_marker)(void *context, const char *line, uint64_t length);
    // A marker at text[0]: writes the construct's HTML and returns the bytes the marker takes, or
    // 0 when it is none (the byte is then text). `link_depth` counts the links whose label holds
    // it: a construct that is a link of its own (a note's marker) can wait for `links_closed`.
    uint64_t (*marker)(void *context, const char *text, uint64_t available, int link_depth,
                       wt_buf *out);
    // The outermost link's closing tag is written: what waited for it follows.
    int (*links_closed)(void *context, wt_buf *out);
    // 1 when an internal link's trimmed target names no page (a namespace's name and nothing
    // after it): its brackets stay text.
    int (*names_no_page)(void *context, const char *target, uint64_t length);
};

inline const render_hooks *hooks_of(const render_run *run) {
    return run != nullptr ? run->hooks : nullptr;
}

// Each call site writes the renderer's default only when these return 0.
inline int hook_internal_href(const render_run *run, const char *target, uint64_t length,
                              wt_buf *out) {
    const render_hooks *h = hooks_of(run);
    return h != nullptr && h->internal_href != nullptr &&
           h->internal_href(h->context, target, length, out);
}

inline bool hook_names_no_page(const render_run *run, const char *target, uint64_t length) {
    const render_hooks *h = hooks_of(run);
    return h != nullptr && h->names_no_page != nullptr &&
           h->names_no_page(h->context, target, length) != 0;
}

inline int hook_external_href(const render_run *run, const char *url, uint64_t length,
                              wt_buf *out) {
    const render_hooks *h = hooks_of(run);
    return h != nullptr && h->external_href != nullptr &&
           h->external_href(h->context, url, length, out);
}

inline int hook_heading_id(const render_run *run, const char *text, uint64_t length, wt_buf *out) {
    const render_hooks *h = hooks_of(run);
    return h != nullptr && h->heading_id != nullptr && h->heading_id(h->context, text, length, out);
}

inline bool hook_is_block_marker(const render_run *run, const char *line, uint64_t length) {
    const render_hooks *h = hooks_of(run);
    return length != 0 && line[0] == k_hook_marker_byte && h != nullptr &&
           h->is_block_marker != nullptr && h->is_block_marker(h->context, line, length) != 0;
}

// The bytes the marker at text[0] takes, its HTML written; 0: the byte is text.
inline uint64_t hook_marker(const render_run *run, const char *text, uint64_t available,
                            wt_buf *out) {
    const render_hooks *h = hooks_of(run);
    if (h == nullptr || h->marker == nullptr) return 0;
    uint64_t taken = h->marker(h->context, text, available, run->link_depth, out);
    return taken <= available ? taken : 0;
}

// Renders a link's label one link deeper; the caller writes the closing tag, then calls
// hook_link_closed.
void render_link_label(const char *label, uint64_t length, wt_buf *out, render_run *run);

inline void hook_link_closed(render_run *run, wt_buf *out) {
    const render_hooks *h = hooks_of(run);
    if (h != nullptr && h->links_closed != nullptr && run->link_depth == 0 &&
        !h->links_closed(h->context, out))
        out->failed = 1;
}
