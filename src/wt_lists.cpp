// wt_lists.cpp - the list renderer: a stack of open levels reconciled line by line.
//
// The stack is a fixed 64-entry array in the conversion's state; each level opens once and closes
// once, so the work over a document is linear in the marker bytes it holds.
#include <cstring>

#include "wt_block_wrap.h"
#include "wt_formatting.h"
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
// until a line leaves the level or starts a sibling, so deeper levels nest inside the item. The
// wiki keeps one flag for "the open definition item is a term" rather than one per level, so its
// closing tags can name an element other than the one open; they are applied here as a browser
// applies them to the elements open, and the output holds the tags that really close.

char wiki_level_kind(char marker) { return marker == ';' ? ':' : marker; }

const char *element_close_tag(char tag) {
    switch (tag) {
        case 'u': return "</ul>";
        case 'o': return "</ol>";
        case 'l': return "</dl>";
        case 'i': return "</li>";
        case 't': return "</dt>";
        default: return "</dd>";
    }
}

void push_element(list_stack *lists, char tag, wt_buf *out) {
    static constexpr const char *k_open[] = {"<ul>", "<ol>", "<dl>", "<li>", "<dt>", "<dd>"};
    static constexpr char k_tags[] = "uolitd";
    // Only what is recorded is closed again, so an element past the room is not written at all.
    if (lists->open_count == 2 * k_max_list_depth) return;
    wt_buf_append_str(out, k_open[std::strchr(k_tags, tag) - k_tags]);
    lists->open[lists->open_count++] = {tag, out->length};
}

void pop_element(list_stack *lists, wt_buf *out) {
    const list_element &top = lists->open[--lists->open_count];
    // An item of nothing but white space is marked as empty; terms and definitions are not.
    if (top.tag == 'i') mark_if_empty(out, top.content_start);
    wt_buf_append_str(out, element_close_tag(top.tag));
}

// A closing tag of the wiki's: the innermost open element it names closes with everything inside
// it; a <li> is looked for only inside the nearest list, and a tag naming nothing open is dropped.
void close_element(list_stack *lists, char tag, wt_buf *out) {
    int at = lists->open_count - 1;
    for (; at >= 0 && lists->open[at].tag != tag; --at)
        if (tag == 'i' && (lists->open[at].tag == 'u' || lists->open[at].tag == 'o')) return;
    if (at < 0) return;
    while (lists->open_count > at) pop_element(lists, out);
}

// An opening item tag closes a sibling item that is the innermost open element.
void open_item(list_stack *lists, char tag, wt_buf *out) {
    if (lists->open_count > 0) {
        char top = lists->open[lists->open_count - 1].tag;
        bool sibling = tag == 'i' ? top == 'i' : top == 't' || top == 'd';
        if (sibling) pop_element(lists, out);
    }
    push_element(lists, tag, out);
}

// The line feed between two items: inside what the last item left open, as the wiki's repair
// opens it again for any text.
void write_item_break(const list_stack *lists, wt_buf *out) {
    write_inside_formatting(&lists->carried, "\n", 1, out);
}

void wiki_next_item(list_stack *lists, char marker, wt_buf *out) {
    if (marker == '*' || marker == '#') {
        close_element(lists, 'i', out);
        write_item_break(lists, out);
        open_item(lists, 'i', out);
        return;
    }
    close_element(lists, lists->term_open ? 't' : 'd', out);
    write_item_break(lists, out);
    lists->term_open = marker == ';';
    open_item(lists, marker == ';' ? 't' : 'd', out);
}

void wiki_open_level(list_stack *lists, list_level *level, char marker, wt_buf *out) {
    push_element(lists, marker == '*' ? 'u' : marker == '#' ? 'o' : 'l', out);
    open_item(lists, marker == '*' ? 'i' : marker == '#' ? 'i' : marker == ':' ? 'd' : 't', out);
    if (marker == ';') lists->term_open = true;
    level->marker = wiki_level_kind(marker);
}

void wiki_close_level(list_stack *lists, const list_level *level, wt_buf *out) {
    if (level->marker == '*' || level->marker == '#') {
        close_element(lists, 'i', out);
        close_element(lists, level->marker == '*' ? 'u' : 'o', out);
        return;
    }
    close_element(lists, lists->term_open ? 't' : 'd', out);
    lists->term_open = false;
    close_element(lists, 'l', out);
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
void write_term(list_stack *lists, const wt_buf &rendered, uint64_t *from, wt_buf *out) {
    const char *html = rendered.data;
    uint64_t end = rendered.length;
    uint64_t colon = find_term_colon(html, *from, end);
    if (colon == end) return;
    uint64_t term_end = colon;
    while (term_end > *from && is_wiki_space(html[term_end - 1])) --term_end;
    wt_buf_append(out, html + *from, term_end - *from);
    wiki_next_item(lists, ':', out);
    *from = colon + 1;
    while (*from < end && is_wiki_space(html[*from])) ++*from;
}

// Whether the text may hold an item tag of its own ("<li", any case).
bool may_hold_item_tag(const char *text, uint64_t length) {
    for (uint64_t i = 0; i + 3 <= length; ++i)
        if (text[i] == '<' && (text[i + 1] | 0x20) == 'l' && (text[i + 2] | 0x20) == 'i')
            return true;
    return false;
}

// Where an item's rendered content has items of its own standing directly in it.
struct own_items {
    uint64_t first;       // the first one's "<li", or the length when there is none
    uint64_t last_open;   // just past the last one's opening tag
    bool last_bare;       // that tag is "<li>", without attributes
    uint64_t last_close;  // where the closing tag that ends the last one starts
    uint64_t last_end;    // just past it
};

// The rendered HTML is balanced (ours), so depth follows its tags; void elements have no closer.
own_items find_own_items(const char *html, uint64_t length) {
    own_items items = {length, 0, false, 0, 0};
    int depth = 0;
    bool in_last = false;
    for (uint64_t i = 0; i < length; ++i) {
        if (html[i] != '<') continue;
        if (i + 3 < length && html[i + 1] == '!' && html[i + 2] == '-' && html[i + 3] == '-') {
            uint64_t close = find_marker(html, i + 4, length, k_comment_close);
            i = close == length ? length : close + k_comment_close.length - 1;
            continue;
        }
        const void *gt = std::memchr(html + i, '>', length - i);
        if (gt == nullptr) break;
        uint64_t end = static_cast<uint64_t>(static_cast<const char *>(gt) - html) + 1;
        bool closing = html[i + 1] == '/';
        uint64_t name = i + (closing ? 2 : 1), name_end = name;
        while (name_end < end && html[name_end] != ' ' && html[name_end] != '>' &&
               html[name_end] != '/')
            ++name_end;
        bool is_item = name_end - name == 2 && html[name] == 'l' && html[name + 1] == 'i';
        if (closing) {
            if (depth > 0) --depth;
            if (depth == 0 && in_last) {
                items.last_close = i;
                items.last_end = end;
                in_last = false;
            }
        } else if (html[end - 2] != '/' && !is_void_element(html + name, name_end - name)) {
            if (depth == 0 && is_item) {
                if (items.first == length) items.first = i;
                items.last_open = end;
                items.last_bare = end - i == 4;
                in_last = true;
            }
            ++depth;
        }
        i = end - 1;
    }
    return items;
}

// Writes an item's rendered content. An item tag standing directly in it ends the wiki's item
// there and the last such item takes its place, closed when the wiki closes its own; when
// something follows the last one's end, the content stays nested as it is.
void write_item_content(list_stack *lists, const wt_buf &html, wt_buf *out) {
    own_items items = find_own_items(html.data, html.length);
    list_element *item = lists->open_count > 0 ? &lists->open[lists->open_count - 1] : nullptr;
    if (items.first == html.length || items.last_end != html.length || item == nullptr ||
        item->tag != 'i') {
        wt_buf_append(out, html.data, html.length);
        return;
    }
    wt_buf_append(out, html.data, items.first);
    mark_if_empty(out, item->content_start);
    wt_buf_append_str(out, "</li>");
    uint64_t base = out->length;
    wt_buf_append(out, html.data + items.first, items.last_close - items.first);
    item->content_start = items.last_bare ? base + (items.last_open - items.first) : 0;
}

// An item's content, in a scope of its own: what the last item left open opens again first, and
// what this one leaves open is carried to the next. An empty item takes no part.
void render_item_content(const char *content, uint64_t length, list_stack *lists, wt_buf *out,
                         render_run *run) {
    if (length == 0) return;
    bool own = may_hold_item_tag(content, length);
    wt_buf html = {};
    wt_buf *to = own ? &html : out;
    tag_scope scope;
    scope.depth = 0;
    reopen_formatting(&lists->carried, &scope, to);
    render_inline_in_scope(content, length, to, run, &scope);
    carry_formatting(&scope, &lists->carried);
    close_tag_scope(&scope, to);
    if (!own) return;
    if (html.failed) out->failed = 1;
    write_item_content(lists, html, out);
    wt_buf_free(&html);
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
    // A term's colon is found outside every element, so nothing is carried into a term's line.
    if (has_term) lists->carried.count = 0;
    if (has_term) parse_inline_internal(content, content_length, &rendered, run);
    if (same) {
        wiki_next_item(lists, line[prefix - 1], out);
        if (has_term && line[prefix - 1] == ';') write_term(lists, rendered, &from, out);
    } else {
        // The raw prefix against the stored kinds: a ';' never continues a level.
        int common = 0;
        while (common < last && common < prefix && stack[common].marker == line[common]) ++common;
        for (int k = last - 1; k >= common; --k) wiki_close_level(lists, &stack[k], out);
        if (prefix <= common && common > 0) wiki_next_item(lists, line[common - 1], out);
        if (lists->term_open && common > 0 && line[common - 1] == ':')
            wiki_next_item(lists, ':', out);  // a ':' deeper ends the open term
        if (last > 0 && prefix > common) wt_buf_append_char(out, '\n');
        for (int k = common; k < prefix; ++k) {
            wiki_open_level(lists, &stack[k], line[k], out);
            if (has_term && line[k] == ';') write_term(lists, rendered, &from, out);
        }
        lists->depth = prefix;
    }
    if (has_term) {
        if (rendered.failed) out->failed = 1;
        if (rendered.length > from)
            wt_buf_append(out, rendered.data + from, rendered.length - from);
        wt_buf_free(&rendered);
    } else {
        render_item_content(content, content_length, lists, out, run);
    }
}

}  // namespace

void close_all_lists(list_stack *lists, wt_buf *out) {
    if (lists == nullptr || lists->depth <= 0) return;
    if (lists->wiki) {
        for (int i = lists->depth - 1; i >= 0; --i) wiki_close_level(lists, &lists->levels[i], out);
        while (lists->open_count > 0) pop_element(lists, out);  // the output stays balanced
        lists->term_open = false;
        lists->carried.count = 0;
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
