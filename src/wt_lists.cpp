// wt_lists.cpp - the list renderer: a stack of open levels reconciled line by line.
//
// The stack is a fixed 64-entry array in the conversion's state; each level opens once and closes
// once, so the work over a document is linear in the marker bytes it holds.
#include <cstring>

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

// The wiki's lists. A level is '*', '#' or ':' (a ';' is stored as ':'), and its item stays open
// until a line leaves the level or starts a sibling, so deeper levels nest inside the item.
char wiki_level_kind(char marker) { return marker == ';' ? ':' : marker; }

void wiki_next_item(list_stack *lists, char marker, wt_buf *out) {
    if (marker == '*' || marker == '#') {
        wt_buf_append_str(out, "</li>\n<li>");
        return;
    }
    wt_buf_append_str(out, lists->term_open ? "</dt>\n" : "</dd>\n");
    lists->term_open = marker == ';';
    wt_buf_append_str(out, marker == ';' ? "<dt>" : "<dd>");
}

void wiki_open_level(list_stack *lists, char marker, wt_buf *out) {
    wt_buf_append_str(out, marker == '*'   ? "<ul><li>"
                           : marker == '#' ? "<ol><li>"
                           : marker == ':' ? "<dl><dd>"
                                           : "<dl><dt>");
    if (marker == ';') lists->term_open = true;
}

void wiki_close_level(list_stack *lists, char kind, wt_buf *out) {
    if (kind == '*') {
        wt_buf_append_str(out, "</li></ul>");
    } else if (kind == '#') {
        wt_buf_append_str(out, "</li></ol>");
    } else {
        wt_buf_append_str(out, lists->term_open ? "</dt></dl>" : "</dd></dl>");
        lists->term_open = false;
    }
}

// Where rendered HTML splits into term and definition, as the wiki finds it after its inline
// passes: the first ':' outside every tag and element, so a colon in a link, a URL or a tag stays.
// Returns `end` when there is none. The renderer writes only well-formed tags, and '<' of the text
// arrives escaped.
uint64_t find_term_colon(const char *html, uint64_t from, uint64_t end) {
    int open = 0;
    for (uint64_t i = from; i < end; ++i) {
        char c = html[i];
        if (c == ':' && open == 0) return i;
        if (c != '<') continue;
        if (i + 3 < end && html[i + 1] == '!' && html[i + 2] == '-' && html[i + 3] == '-') {
            uint64_t close = find_marker(html, i + 4, end, k_comment_close);
            if (close == end) return end;
            i = close + k_comment_close.length - 1;
            continue;
        }
        const void *gt = std::memchr(html + i, '>', end - i);
        if (gt == nullptr) return end;
        uint64_t tag_end = static_cast<uint64_t>(static_cast<const char *>(gt) - html);
        if (i + 1 < end && html[i + 1] == '/') {
            if (open > 0) --open;
        } else if (html[tag_end - 1] != '/') {
            ++open;
        }
        i = tag_end;
    }
    return end;
}

// Splits the term rendered at out[start, ...) at its colon: "term</dt>\n<dd>definition".
void split_rendered_term(list_stack *lists, wt_buf *out, uint64_t start) {
    if (out->failed || out->data == nullptr) return;
    uint64_t end = out->length;
    uint64_t colon = find_term_colon(out->data, start, end);
    if (colon == end) return;
    uint64_t term_end = colon;
    while (term_end > start && is_wiki_space(out->data[term_end - 1])) --term_end;
    uint64_t definition = colon + 1;
    while (definition < end && is_wiki_space(out->data[definition])) ++definition;
    uint64_t tail = end - definition;
    constexpr literal k_separator = WT_LITERAL("</dt>\n<dd>");
    if (!wt_buf_ensure(out, k_separator.length)) return;
    char *data = out->data;
    std::memmove(data + term_end + k_separator.length, data + definition, tail);
    std::memcpy(data + term_end, k_separator.text, k_separator.length);
    out->length = term_end + k_separator.length + tail;
    data[out->length] = '\0';
    lists->term_open = false;
}

void render_wiki_list_line(const char *line, uint64_t length, list_stack *lists, wt_buf *out,
                           render_run *run, int prefix) {
    list_level *stack = lists->levels;
    int last = lists->depth;
    bool same = last == prefix;
    for (int k = 0; same && k < prefix; ++k) same = stack[k].marker == wiki_level_kind(line[k]);
    if (same) {
        wiki_next_item(lists, line[prefix - 1], out);
    } else {
        // The raw prefix against the stored kinds: a ';' never continues a level.
        int common = 0;
        while (common < last && common < prefix && stack[common].marker == line[common]) ++common;
        for (int k = last - 1; k >= common; --k) wiki_close_level(lists, stack[k].marker, out);
        if (prefix <= common && common > 0) wiki_next_item(lists, line[common - 1], out);
        if (lists->term_open && common > 0 && line[common - 1] == ':')
            wiki_next_item(lists, ':', out);
        if (last > 0 && prefix > common) wt_buf_append_char(out, '\n');
        for (int k = common; k < prefix; ++k) {
            wiki_open_level(lists, line[k], out);
            stack[k].marker = wiki_level_kind(line[k]);
            stack[k].item_open = 1;
        }
        lists->depth = prefix;
    }
    const char *content = line + prefix;
    uint64_t content_length = length - static_cast<uint64_t>(prefix);
    trim_both(&content, &content_length);
    uint64_t start = out->length;
    parse_inline_internal(content, content_length, out, run);
    if (line[prefix - 1] == ';') split_rendered_term(lists, out, start);
}

}  // namespace

void close_all_lists(list_stack *lists, wt_buf *out) {
    if (lists == nullptr || lists->depth <= 0) return;
    if (lists->wiki) {
        for (int i = lists->depth - 1; i >= 0; --i)
            wiki_close_level(lists, lists->levels[i].marker, out);
        wt_buf_append_char(out, '\n');
        lists->depth = 0;
        return;
    }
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
    if (rules_of(run) == rule_set::wiki) {
        lists->wiki = true;
        render_wiki_list_line(line, length, lists, out, run, path);
        return;
    }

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
