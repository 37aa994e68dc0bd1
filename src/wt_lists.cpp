// wt_lists.cpp - the list renderer: a stack of open levels reconciled line by line.
//
// The stack is a fixed 64-entry array in the conversion's state; each level opens once and closes
// once, so the work over a document is linear in the marker bytes it holds.
#include "wt_parser_internal.h"

namespace {

inline bool is_list_marker(char byte) {
    return byte == '*' || byte == '#' || byte == ';' || byte == ':';
}

inline bool is_definition_marker(char byte) { return byte == ';' || byte == ':'; }

// Sharing rule: a ';' or ':' level nested directly in another one adds to its parent's <dl>.
bool level_owns_list(const list_level *stack, int index) {
    if (!is_definition_marker(stack[index].marker)) return true;
    return index == 0 || !is_definition_marker(stack[index - 1].marker);
}

const char *list_open_tag(char marker) {
    return marker == '*' ? "<ul>\n" : marker == '#' ? "<ol>\n" : "<dl>\n";
}

const char *list_close_tag(char marker) {
    return marker == '*' ? "</ul>\n" : marker == '#' ? "</ol>\n" : "</dl>\n";
}

const char *item_open_tag(char marker) {
    return marker == ';' ? "<dt>" : marker == ':' ? "<dd>" : "<li>";
}

const char *item_close_tag(char marker) {
    return marker == ';' ? "</dt>\n" : marker == ':' ? "</dd>\n" : "</li>\n";
}

void close_item(list_level *level, wt_buf *out) {
    if (!level->item_open) return;
    wt_buf_append_str(out, item_close_tag(level->marker));
    level->item_open = 0;
}

void close_level(list_level *stack, int index, wt_buf *out) {
    close_item(&stack[index], out);
    if (level_owns_list(stack, index)) wt_buf_append_str(out, list_close_tag(stack[index].marker));
}

void render_inline_trimmed(const char *text, uint64_t length, wt_buf *out, render_run *run) {
    trim_both(&text, &length);
    parse_inline_internal(text, length, out, run);
}

}  // namespace

void close_all_lists(list_stack *lists, wt_buf *out) {
    if (lists == nullptr || lists->depth <= 0) return;
    for (int i = lists->depth - 1; i >= 0; --i) close_level(lists->levels, i, out);
    lists->depth = 0;
}

uint64_t find_split_colon(const char *content, uint64_t length) {
    bool in_double = false;  // inside "[[…]]"
    bool in_single = false;  // inside "[…]"; "[[" sets it too and "]]" does not clear it
    for (uint64_t q = 0; q < length; ++q) {
        if (q + 1 < length && content[q] == '[' && content[q + 1] == '[') in_double = true;
        if (q + 1 < length && content[q] == ']' && content[q + 1] == ']') {
            in_double = false;
            ++q;
            continue;
        }
        if (content[q] == '[') in_single = true;
        if (content[q] == ']') in_single = false;
        if (!in_double && !in_single && content[q] == ':') return q;
    }
    return length;
}

void render_list_line(const char *line, uint64_t length, list_stack *lists, wt_buf *out,
                      render_run *run) {
    list_level *stack = lists->levels;
    int *depth = &lists->depth;
    uint64_t prefix = 0;
    while (prefix < length && prefix < static_cast<uint64_t>(k_max_list_depth) &&
           is_list_marker(line[prefix]))
        ++prefix;
    if (prefix == 0) return;
    int path = static_cast<int>(prefix);

    int common = 0;
    while (common < *depth && common < path && stack[common].marker == line[common]) ++common;
    for (int i = *depth - 1; i >= common; --i) close_level(stack, i, out);
    *depth = common;

    for (int k = common; k < path; ++k) {
        stack[k].marker = line[k];
        stack[k].item_open = 0;
        if (k > 0 && stack[k - 1].item_open) wt_buf_append_char(out, '\n');
        if (level_owns_list(stack, k)) wt_buf_append_str(out, list_open_tag(line[k]));
        *depth = k + 1;
    }

    list_level *top = &stack[*depth - 1];
    close_item(top, out);  // a new line at the same level starts a sibling item

    const char *content = line + prefix;
    uint64_t content_length = length - prefix;
    trim_both(&content, &content_length);

    if (top->marker == ';') {
        uint64_t colon = find_split_colon(content, content_length);
        if (colon != content_length) {
            wt_buf_append_str(out, "<dt>");
            render_inline_trimmed(content, colon, out, run);
            wt_buf_append_str(out, "</dt>\n<dd>");
            render_inline_trimmed(content + colon + 1, content_length - colon - 1, out, run);
            wt_buf_append_str(out, "</dd>\n");
            return;
        }
    }
    wt_buf_append_str(out, item_open_tag(top->marker));
    top->item_open = 1;
    parse_inline_internal(content, content_length, out, run);
}
