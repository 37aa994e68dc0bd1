// page_scan.cpp - one pass over the cleaned source, stopping only at bytes that can start a page
// construct, each handed to its unit (tables to page_tables, line-based and nested).
#include "page_scan.h"

#include "page_limits.h"
#include "page_links.h"
#include "page_tables.h"
#include "page_tags.h"
#include "page_templates.h"

#include "wt_page_contract.h"

namespace {

uint64_t run_length(const char *src, uint64_t length, uint64_t pos, char c) {
    uint64_t end = pos;
    while (end < length && src[end] == c) ++end;
    return end - pos;
}

// Whether only indentation (spaces, tabs, ':') stands between the line's start and pos.
bool at_line_start(const char *src, uint64_t line_start, uint64_t pos) {
    if (pos - line_start > k_deepest_indentation) return false;
    for (uint64_t i = line_start; i < pos; ++i)
        if (src[i] != ' ' && src[i] != '\t' && src[i] != ':') return false;
    return true;
}

}  // namespace

int scan_page(page_state *state) {
    const char *src = state->src;
    uint64_t length = state->length;
    brace_matcher braces = {};
    link_matcher links = {};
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
                uint64_t closed = close_table_line(state, &tables, line_start);
                if (closed != 0) next = closed;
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
                if (pos + 1 < length && src[pos + 1] == '[') {
                    links.in_gallery = tags.media_end > pos;
                    next = pos + open_link(state, &links, pos);
                }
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
    finish_tables(state, &tables);
    finish_braces(state, &braces);
    count_template_uses(state);
    links.open.release();
    if (braces.open.failed || braces.pending.failed || links.open.failed) state->failed = true;
    return state->failed ? 0 : 1;
}
