// wt_lists.cpp - the list renderer: a stack of open levels reconciled line by line.
//
// The stack is a fixed 64-entry array in the conversion's state; each level opens once and closes
// once, so the work over a document is linear in the marker bytes it holds.
#include <cstring>

#include "wt_block_wrap.h"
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
// until a line leaves the level or starts a sibling, so deeper levels nest inside the item. A
// ':' level's item is a <dt> or a <dd>; each level closes the one it opened.
constexpr int k_open_term = 2;  // item_open of a ':' level whose item is a <dt>; 1 otherwise

char wiki_level_kind(char marker) { return marker == ';' ? ':' : marker; }

void wiki_next_item(list_level *level, char marker, wt_buf *out) {
    if (marker == '*' || marker == '#') {
        mark_if_empty(out, level->item_start);
        wt_buf_append_str(out, "</li>\n<li>");
        level->item_start = out->length;
        return;
    }
    wt_buf_append_str(out, level->item_open == k_open_term ? "</dt>\n" : "</dd>\n");
    level->item_open = marker == ';' ? k_open_term : 1;
    wt_buf_append_str(out, marker == ';' ? "<dt>" : "<dd>");
}

void wiki_open_level(list_level *level, char marker, wt_buf *out) {
    wt_buf_append_str(out, marker == '*'   ? "<ul><li>"
                           : marker == '#' ? "<ol><li>"
                           : marker == ':' ? "<dl><dd>"
                                           : "<dl><dt>");
    level->marker = wiki_level_kind(marker);
    level->item_open = marker == ';' ? k_open_term : 1;
    level->item_start = out->length;
}

void wiki_close_level(const list_level *level, wt_buf *out) {
    // An item of nothing but white space is marked as empty; terms and definitions are not.
    if (level->marker == '*' || level->marker == '#') mark_if_empty(out, level->item_start);
    if (level->marker == '*')
        wt_buf_append_str(out, "</li></ul>");
    else if (level->marker == '#')
        wt_buf_append_str(out, "</li></ol>");
    else
        wt_buf_append_str(out, level->item_open == k_open_term ? "</dt></dl>" : "</dd></dl>");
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

// Writes rendered[*from, ...) up to its term colon, then ends the level's term and opens its
// definition ("term</dt>\n<dd>"); *from moves past the colon. Nothing when there is no colon.
void write_term(list_level *level, const wt_buf &rendered, uint64_t *from, wt_buf *out) {
    const char *html = rendered.data;
    uint64_t end = rendered.length;
    uint64_t colon = find_term_colon(html, *from, end);
    if (colon == end) return;
    uint64_t term_end = colon;
    while (term_end > *from && is_wiki_space(html[term_end - 1])) --term_end;
    wt_buf_append(out, html + *from, term_end - *from);
    wiki_next_item(level, ':', out);
    *from = colon + 1;
    while (*from < end && is_wiki_space(html[*from])) ++*from;
}

void render_wiki_list_line(const char *line, uint64_t length, list_stack *lists, wt_buf *out,
                           render_run *run, int prefix) {
    list_level *stack = lists->levels;
    int last = lists->depth;
    bool same = last == prefix;
    for (int k = 0; same && k < prefix; ++k) same = stack[k].marker == wiki_level_kind(line[k]);
    const char *content = line + prefix;
    uint64_t content_length = length - static_cast<uint64_t>(prefix);
    trim_both(&content, &content_length);
    // A term splits where its ';' opens, so the line is rendered first when it opens one; other
    // lines render in place.
    bool has_term = std::memchr(line, ';', static_cast<uint64_t>(prefix)) != nullptr;
    wt_buf rendered = {};
    uint64_t from = 0;
    if (has_term) parse_inline_internal(content, content_length, &rendered, run);
    if (same) {
        wiki_next_item(&stack[prefix - 1], line[prefix - 1], out);
        if (has_term && line[prefix - 1] == ';')
            write_term(&stack[prefix - 1], rendered, &from, out);
    } else {
        // The raw prefix against the stored kinds: a ';' never continues a level.
        int common = 0;
        while (common < last && common < prefix && stack[common].marker == line[common]) ++common;
        for (int k = last - 1; k >= common; --k) wiki_close_level(&stack[k], out);
        if (prefix <= common && common > 0)
            wiki_next_item(&stack[common - 1], line[common - 1], out);
        else if (common > 0 && line[common - 1] == ':' &&
                 stack[common - 1].item_open == k_open_term)
            wiki_next_item(&stack[common - 1], ':', out);  // a ':' deeper ends the open term
        if (last > 0 && prefix > common) wt_buf_append_char(out, '\n');
        for (int k = common; k < prefix; ++k) {
            wiki_open_level(&stack[k], line[k], out);
            if (has_term && line[k] == ';') write_term(&stack[k], rendered, &from, out);
        }
        lists->depth = prefix;
    }
    if (has_term) {
        if (rendered.failed) out->failed = 1;
        if (rendered.length > from)
            wt_buf_append(out, rendered.data + from, rendered.length - from);
        wt_buf_free(&rendered);
    } else {
        parse_inline_internal(content, content_length, out, run);
    }
}

}  // namespace

void close_all_lists(list_stack *lists, wt_buf *out) {
    if (lists == nullptr || lists->depth <= 0) return;
    if (lists->wiki) {
        for (int i = lists->depth - 1; i >= 0; --i) wiki_close_level(&lists->levels[i], out);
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
