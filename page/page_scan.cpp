// page_scan.cpp - one pass over the cleaned source, stopping only at bytes that can start a page
// construct; tables are matched here (line-based, nested), the rest is handed to its unit.
#include "page_scan.h"

#include "page_links.h"
#include "page_tags.h"
#include "page_templates.h"

#include "wt_parser_internal.h"
#include "wt_scan.h"

namespace {

uint64_t run_length(const char *src, uint64_t length, uint64_t pos, char c) {
    uint64_t end = pos;
    while (end < length && src[end] == c) ++end;
    return end - pos;
}

// Whether only indentation (spaces, tabs, ':') stands between the line's start and pos.
bool at_line_start(const char *src, uint64_t line_start, uint64_t pos) {
    if (pos - line_start > 16) return false;
    for (uint64_t i = line_start; i < pos; ++i)
        if (src[i] != ' ' && src[i] != '\t' && src[i] != ':') return false;
    return true;
}

uint64_t line_end(const char *src, uint64_t length, uint64_t pos) {
    const void *feed = std::memchr(src + pos, '\n', length - pos);
    return feed != nullptr ? static_cast<uint64_t>(static_cast<const char *>(feed) - src) : length;
}

// Tables nested deeper than this are dropped whole: no page needs them, and rendering recurses.
constexpr uint64_t k_deepest_table = 16;

struct table_matcher {
    uint64_t depth;
    uint64_t open;                 // the outermost table's line start
    page_array<uint64_t> entries;  // open tables' indices in state->tables, innermost last
    uint64_t dropped_at;           // depth of the table being dropped, or 0
};

bool drop_tables(const page_state *state) {
    return (state->config->flags & WTPAGE_DROP_TABLES) != 0;
}

void open_table(page_state *state, table_matcher *t, uint64_t line_start) {
    ++t->depth;
    if (t->depth == 1) t->open = line_start;
    if (drop_tables(state) || t->dropped_at != 0) return;
    if (t->depth > k_deepest_table) {
        t->dropped_at = t->depth;
        t->open = line_start;
        return;
    }
    // The table first: an entry always names one that exists.
    uint64_t index = state->tables.size();
    if (!state->tables.push({line_start, state->length, replacement_kind::table, {0, 0}}) ||
        !t->entries.push(index))
        state->failed = true;
}

void close_table(page_state *state, table_matcher *t, uint64_t end) {
    uint64_t depth = t->depth--;
    if (drop_tables(state)) {
        if (depth == 1) mark_removed(state, t->open, end);
        return;
    }
    if (t->dropped_at != 0) {
        if (depth == t->dropped_at) {
            mark_removed(state, t->open, end);
            t->dropped_at = 0;
        }
        return;
    }
    if (t->entries.size() == 0) return;  // its entry did not fit: the page fails anyway
    state->tables[t->entries.back()].end = end;
    t->entries.pop();
}

}  // namespace

int scan_page(page_state *state) {
    const char *src = state->src;
    uint64_t length = state->length;
    brace_matcher braces = {};
    link_matcher links = {};
    links.next_close_from = UINT64_MAX;
    tag_memo tags = {};
    table_matcher tables = {};
    uint64_t line_start = 0;

    scan_redirect(state);
    uint64_t pos = state->has_redirect && state->tags.size() != 0 ? state->tags[0].end : 0;
    while (pos < length && !state->failed) {
        pos = find_first_of<'<', '{', '}', '[', ']', '_', '\n'>(src, pos, length);
        if (pos >= length) break;
        char c = src[pos];
        uint64_t next = pos + 1;
        switch (c) {
            case '\n': {
                line_start = pos + 1;
                if (tables.depth == 0 || braces.open.size() != 0 || tags.ref_content_end > pos)
                    break;
                // A table ends at a line that starts with "|}" (after any indentation).
                uint64_t p = line_start;
                while (p < length && p - line_start < 16 &&
                       (src[p] == ' ' || src[p] == '\t' || src[p] == ':'))
                    ++p;
                if (p + 1 < length && src[p] == '|' && src[p + 1] == '}') {
                    close_table(state, &tables, line_end(src, length, p));
                    next = p + 2;
                }
                break;
            }
            case '<': next = pos + scan_angle(state, &tags, pos); break;
            case '{': {
                uint64_t run = run_length(src, length, pos, '{');
                if (run == 1 && pos + 1 < length && src[pos + 1] == '|' &&
                    braces.open.size() == 0 && tags.ref_content_end <= pos &&
                    at_line_start(src, line_start, pos)) {
                    open_table(state, &tables, line_start);
                    next = pos + 2;
                    break;
                }
                braces.ref_floor = tags.ref_content_end > pos ? tags.ref_content_start : 0;
                open_braces(state, &braces, pos, run);
                next = pos + run;
                break;
            }
            case '}': {
                uint64_t run = run_length(src, length, pos, '}');
                braces.ref_floor = tags.ref_content_end > pos ? tags.ref_content_start : 0;
                close_braces(state, &braces, pos, run);
                next = pos + run;
                break;
            }
            case '[':
                if (pos + 1 < length && src[pos + 1] == '[')
                    next = pos + open_link(state, &links, pos);
                break;
            case ']':
                if (pos + 1 < length && src[pos + 1] == ']') {
                    close_link(state, &links, pos);
                    next = pos + 2;
                }
                break;
            case '_':
                if (pos + 1 < length && src[pos + 1] == '_') next = pos + scan_switch(state, pos);
                break;
            default: break;
        }
        // A construct may end past a line feed: the next line starts after the last one it holds.
        if (next > pos + 1) {
            const char *last = static_cast<const char *>(memrchr(src + pos, '\n', next - pos));
            if (last != nullptr) line_start = static_cast<uint64_t>(last - src) + 1;
        }
        pos = next;
    }
    // Tables never closed end with the page.
    while (tables.depth != 0) close_table(state, &tables, length);
    finish_braces(state, &braces);
    count_template_uses(state);
    links.open.release();
    if (braces.open.failed || braces.pending.failed || links.open.failed || tables.entries.failed)
        state->failed = true;
    tables.entries.release();
    return state->failed ? 0 : 1;
}
