// page_hooks.cpp - the renderer's hooks for the page's placeholders.
#include "page_hooks.h"

#include <cstring>

#include "page_heading_ids.h"
#include "page_titles.h"
#include "wt_page_contract.h"

namespace {

// Renders wikitext in one pass, replacing each marker (a DEL, decimal digits, a DEL) with the
// placeholder HTML stored under that index. The renderer hands this struct back to the hooks as
// their context, which is how they reach the page state. A note's marker met inside a link is
// queued here and written by write_waiting, which render_with_placeholders also calls once after
// the render for whatever is still queued.
struct placeholder_hooks {
    render_hooks hooks;
    page_state *state;
    // Notes' markers met in a link's label: a marker is a link, and HTML cannot nest them, so
    // they follow the link.
    page_array<uint64_t> waiting;
};

placeholder_hooks *hooks_context(void *context) {
    return static_cast<placeholder_hooks *>(context);
}

int append_placeholder(const page_state *state, uint64_t index, wt_buf *out) {
    page_slice html = state->placeholders[index];
    return wt_buf_append(out, state->placeholder_html.data + html.offset, html.length);
}

// The marker must fill the whole line: text after it makes end differ from length, and the line is
// then no block.
int is_block_marker(void *context, const char *line, uint64_t length) {
    const page_state *state = hooks_context(context)->state;
    uint64_t end;
    uint64_t index = read_placeholder_marker(line, length, &end);
    return index != k_no_placeholder && end == length && index < state->placeholders.size() &&
           state->placeholder_roles[index] == placeholder_role::block;
}

uint64_t write_marker(void *context, const char *text, uint64_t available, int link_depth,
                      wt_buf *out) {
    placeholder_hooks *h = hooks_context(context);
    uint64_t end;
    uint64_t index = read_placeholder_marker(text, available, &end);
    if (index == k_no_placeholder) return 0;
    // A marker of no placeholder shows nothing.
    if (index >= h->state->placeholders.size()) return end;
    // A failed push still returns the marker's end; the failure travels in out->failed, which
    // render_with_placeholders checks last.
    if (link_depth != 0 && h->state->placeholder_roles[index] == placeholder_role::note_marker)
        return h->waiting.push(index) ? end : (out->failed = 1, end);
    return append_placeholder(h->state, index, out), end;
}

int heading_id(void *, const char *html, uint64_t length, wt_buf *out) {
    // Out of memory the page fails: the core's own id would be another one.
    if (!append_heading_anchor(html, length, out)) out->failed = 1;
    return 1;
}

int names_no_page(void *context, const char *target, uint64_t length) {
    return names_namespace_alone(hooks_context(context)->state->config, target, length);
}

int write_waiting(void *context, wt_buf *out) {
    placeholder_hooks *h = hooks_context(context);
    for (uint64_t i = 0; i < h->waiting.size(); ++i)
        if (!append_placeholder(h->state, h->waiting[i], out)) return 0;
    // Empties the queue but keeps its storage, so the next link's markers don't bring these out
    // again.
    h->waiting.bytes.length = 0;
    return 1;
}

}  // namespace

// Takes text[0] for the DEL without checking it. DEL, "12", DEL gives index 12 and *end 4.
uint64_t read_placeholder_marker(const char *text, uint64_t length, uint64_t *end) {
    uint64_t p = 1, index = 0;
    // Stopping at p == 20 allows 19 digits at most, so index cannot overflow 64 bits.
    while (p < length && text[p] >= '0' && text[p] <= '9' && p < 20)
        index = index * 10 + static_cast<uint64_t>(text[p++] - '0');
    if (p >= length || text[p] != k_placeholder_byte || p == 1) {
        *end = 1;
        return k_no_placeholder;
    }
    *end = p + 1;
    return index;
}

void drop_written_placeholders(page_state *state, placeholder_mark mark, const wt_buf *html) {
    // A DEL left in the HTML may still refer to a placeholder by index, so everything is kept.
    if (std::memchr(html->data, k_placeholder_byte, html->length) != nullptr ||
        state->placeholders.size() < mark.count)
        return;
    wt_buf_truncate(&state->placeholder_html, mark.html_length);
    // Lengths are in bytes. Both arrays are cut to the same count, since one index reads both;
    // with mark.count 3, the next placeholder is number 3 again.
    state->placeholders.bytes.length = mark.count * sizeof(page_slice);
    state->placeholder_roles.bytes.length = mark.count * sizeof(placeholder_role);
}

int render_with_placeholders(page_state *state, const char *text, uint64_t length, wt_buf *out) {
    placeholder_hooks h = {};
    h.hooks = {&h,           nullptr,       nullptr,      heading_id, is_block_marker,
               write_marker, write_waiting, names_no_page};
    h.state = state;
    int ok = wt_render_hooked(text, length, rule_set::wiki, &h.hooks, out) && !h.waiting.failed &&
             write_waiting(&h, out) && !out->failed;
    h.waiting.release();
    return ok;
}
