// wt_parser_internal.h - the parser's shared routines, one source file per concern (internal).
//
// Everything works on slices: a pointer into the caller's document and a byte count, never copied
// and never NUL-terminated. Nothing here reads outside the slice it is given.
#pragma once

#include <cstdint>
#include <cstring>

#include "page_contract/wt_page_contract.h"  // what the page library shares, declared once
#include "wt_buffer.h"
#include "wt_markers.h"
#include "wt_rules.h"
#include "wt_text.h"

// Limits, fixed by the output format (the list depth: in the page contract).
constexpr uint64_t k_max_heading_level = 6;  // <h1> … <h6>

// Line splitting: the line starting at *pos, without its line feed and one trailing carriage
// return; *pos moves past the line feed. Returns 0 when no line is left.
inline int next_line(const char *doc, uint64_t doc_length, uint64_t *pos, const char **line,
                     uint64_t *line_length) {
    if (*pos >= doc_length) return 0;
    const char *begin = doc + *pos;
    uint64_t rest = doc_length - *pos;
    const void *feed = std::memchr(begin, '\n', rest);
    uint64_t length =
        feed != nullptr ? static_cast<uint64_t>(static_cast<const char *>(feed) - begin) : rest;
    *pos += feed != nullptr ? length + 1 : length;
    if (length != 0 && begin[length - 1] == '\r') --length;
    *line = begin;
    *line_length = length;
    return 1;
}

// A heading line: level 1 to 6 and its text, trimmed (a slice into the line).
struct heading_line {
    uint64_t level;
    const char *text;
    uint64_t text_length;
};
// 1 and fills `heading` when the line is a heading line, else 0.
int parse_heading_line(const char *line, uint64_t length, heading_line *heading,
                       rule_set rules = rule_set::core);

// The allowed tags a scope has opened and not yet closed, innermost last. A scope is a paragraph
// (all its lines), a heading's text, a list item, either half of a one-line definition, or a link
// label. Whatever is still open when the scope ends is closed there, so a fragment can neither
// style nor close the page it is inserted into.
constexpr int k_max_open_tags = 64;  // an opening tag beyond this is text
struct tag_scope {
    uint8_t open[k_max_open_tags];  // tag names, as wt_inline.cpp numbers them
    int depth;
};
// The formatting elements a scope left open, to be opened again in the next (wt_formatting.h).
struct carried_formatting {
    uint8_t open[k_max_open_tags];  // scope entries, outermost first
    int count;
};
// Appends the closing tags of everything open in the scope, innermost first; the scope is empty
// afterwards.
void close_tag_scope(tag_scope *scope, wt_buf *out);

// The same inside an enclosing scope that outlives the slice (a paragraph's lines); the tags the
// slice leaves open stay in `scope` for the caller to close.
void render_inline_in_scope(const char *text, uint64_t length, wt_buf *out, render_run *run,
                            tag_scope *scope);
// 1 when a <span>'s style value may be written as it is: nothing that runs script, fetches,
// hides a word from this check, or moves the span over the page around it.
int style_value_is_safe(const char *value, uint64_t length);

// The inside of "[[…]]" split at its first '|' into target and label (later bars stay in the
// label; without a bar both are the whole inside), each trimmed. The renderer and the link index
// read links the same way.
struct internal_link {
    const char *target;
    uint64_t target_length;
    const char *label;
    uint64_t label_length;
};

inline internal_link split_internal_link(const char *inner, uint64_t inner_length) {
    internal_link link = {inner, inner_length, inner, inner_length};
    if (const void *bar = std::memchr(inner, '|', inner_length)) {
        link.target_length = static_cast<uint64_t>(static_cast<const char *>(bar) - inner);
        link.label = inner + link.target_length + 1;
        link.label_length = inner_length - link.target_length - 1;
    }
    trim_both(&link.target, &link.target_length);
    trim_both(&link.label, &link.label_length);
    return link;
}

// Comments and nowiki sections hide what they hold from the renderer and the link index alike;
// what each does with an unclosed one differs, so the kind says which it was.
enum class hidden_kind : uint8_t { none, comment, unclosed_comment, nowiki, unclosed_nowiki };
struct hidden_section {
    hidden_kind kind;
    uint64_t content;  // where the hidden bytes start
    uint64_t end;      // just past the closer; the content ends the closer's length before
};
// Where the next closer of each kind is, across calls in one slice.
struct hidden_memos {
    closer_memo comment;
    closer_memo nowiki;
};

// The section of one kind at p, whose opener is known to be there.
inline hidden_section close_hidden_section(const char *text, uint64_t p, uint64_t length,
                                           hidden_kind kind, hidden_kind unclosed, literal open,
                                           literal close, closer_memo *memo) {
    uint64_t content = p + open.length;
    uint64_t at = find_closer(text, length, memo, content, close);
    if (at == length) return {unclosed, content, length};
    return {kind, content, at + close.length};
}

// The comment or nowiki section that starts at p (a '<'), if any.
inline hidden_section match_hidden_section(const char *text, uint64_t p, uint64_t length,
                                           hidden_memos *memos) {
    if (starts_with(text + p, length - p, k_comment_open))
        return close_hidden_section(text, p, length, hidden_kind::comment,
                                    hidden_kind::unclosed_comment, k_comment_open, k_comment_close,
                                    &memos->comment);
    if (starts_with(text + p, length - p, k_nowiki_open))
        return close_hidden_section(text, p, length, hidden_kind::nowiki,
                                    hidden_kind::unclosed_nowiki, k_nowiki_open, k_nowiki_close,
                                    &memos->nowiki);
    return {hidden_kind::none, p, p};
}

// One level of the list stack.
struct list_level {
    char marker;          // '*', '#', ';' or ':'
    int item_open;        // its <li>, <dt> or <dd> is written and not closed
    uint64_t item_start;  // where the wiki's open item's content starts in the output
};
// An element the wiki's lists left open in the output: 'u' <ul>, 'o' <ol>, 'l' <dl>, 'i' <li>,
// 't' <dt>, 'd' <dd>.
struct list_element {
    char tag;
    uint64_t content_start;  // where its content starts in the output
};
// The open list levels, outermost first.
struct list_stack {
    list_level levels[k_max_list_depth];
    int depth;
    bool wiki;  // levels as the wiki's lists keep them (wt_lists.cpp)
    // Wiki rules: the elements as a browser builds them from the wiki's tags, outermost first,
    // and whether the wiki takes its last opened definition item for a term.
    list_element open[2 * k_max_list_depth];
    int open_count;
    bool term_open;
    carried_formatting carried;  // what the last item left open, for the next one
};
// Renders a list line (first byte '*', '#', ';' or ':') against the stack.
void render_list_line(const char *line, uint64_t length, list_stack *lists, wt_buf *out,
                      render_run *run);
// Closes every open list level; depth becomes 0.
void close_all_lists(list_stack *lists, wt_buf *out);
// Where a one-line term splits into term and definition: the index of the split colon, or
// `length` when there is none.
uint64_t find_split_colon(const char *content, uint64_t length);
