// wt_inline_scan.h - the inline renderer's private state, shared by its two units (internal).
#pragma once

#include <array>
#include <cstdint>

#include "wt_hooks.h"
#include "wt_parser_internal.h"
#include "wt_scan.h"

// The rule each byte can start; the search for the next rule start and the renderer's dispatch
// are both derived from this one list.
enum class inline_rule : uint8_t {
    none,
    angle,
    close_angle,
    apostrophes,
    bracket,
    bare_url,
    ampersand,
    marker,       // a caller's marker, handed to its hook
    scheme_colon  // the wiki's: a ':' that may end a URL scheme ("news:", "ftp://")
};

struct inline_rule_start {
    char byte;
    char follower;  // the byte that must come next, or 0
    inline_rule rule;
};

// A bare URL starts with "http": stopping only at "ht" rather than at every 'h' keeps ordinary
// words in one run; the rule checks the rest of the scheme.
constexpr inline_rule_start k_inline_rule_starts[] = {
    {'<', 0, inline_rule::angle},
    {'>', 0, inline_rule::close_angle},
    {'\'', 0, inline_rule::apostrophes},
    {'[', 0, inline_rule::bracket},
    {'&', 0, inline_rule::ampersand},
    {'h', 't', inline_rule::bare_url},
    {k_hook_marker_byte, 0, inline_rule::marker},
    {':', 0, inline_rule::scheme_colon},
};

// Only the wiki's rules look at a ':': the core's bare URLs start at "http" alone.
constexpr bool is_wiki_only(inline_rule rule) { return rule == inline_rule::scheme_colon; }

constexpr std::array<inline_rule, 256> k_inline_rule_at = [] {
    std::array<inline_rule, 256> table{};
    for (const inline_rule_start &start : k_inline_rule_starts)
        table[static_cast<unsigned char>(start.byte)] = start.rule;
    return table;
}();

template <bool Wiki>
constexpr byte_class inline_rule_bytes() {
    byte_class set{};
    for (const inline_rule_start &start : k_inline_rule_starts) {
        if (!Wiki && is_wiki_only(start.rule)) continue;
        if (start.follower == 0)
            set.listed[set.count++] = start.byte;
        else
            set = with_pair(set, start.byte, start.follower);
    }
    return set;
}
constexpr byte_class k_inline_rule_bytes = inline_rule_bytes<false>();
constexpr byte_class k_wiki_inline_rule_bytes = inline_rule_bytes<true>();

// Offset of the first byte at or after `from` that can start an inline rule, or `length`.
// Without Brackets, '[' is not looked for: once a slice is known to hold no closing bracket ahead,
// a '[' can start nothing and is plain text.
template <bool Brackets, bool Wiki = false>
inline uint64_t find_inline_rule_start(const char *text, uint64_t from, uint64_t length) {
    constexpr byte_class rules = Wiki ? k_wiki_inline_rule_bytes : k_inline_rule_bytes;
    constexpr byte_class set = Brackets ? rules : without_byte(rules, '[');
    return find_first_in<set>(text, from, length);
}

// The inline link rules, tried at a '[' or an 'h'. Each returns the bytes consumed, 0 when it does
// not apply; `inline_scan` carries what earlier searches in this slice found.
struct inline_scan {
    const char *text;
    uint64_t length;
    wt_buf *out;
    render_run *run;       // the conversion's rules and link numbers; may be null
    bool no_double_close;  // no "]]" from some earlier start on: none from any later one
    hidden_memos hidden;   // the next "-->" and "</nowiki>"
    closer_memo bracket;   // the next ']', for bracketed external links
    closer_memo newline;   // the next newline, which the wiki's external labels never cross
    closer_memo angle;  // the next '>', for "<span …>": a refused one leaves its '>' unconsumed
    // Under the wiki's rules, where a label's walk stops: an internal link's "]]" or "[[", an
    // external link's ']' (past nowiki, comments, allowed tags and internal links).
    closer_memo internal_label;
    closer_memo external_label;
    tag_scope *tags;  // the scope the slice's allowed tags open in and close against
};
uint64_t render_internal_link(inline_scan *scan, uint64_t p);
uint64_t render_external_link(inline_scan *scan, uint64_t p);
uint64_t render_bare_url(inline_scan *scan, uint64_t p);
// At a ':' under the wiki's rules: a bare URL whose scheme ends there, its letters already
// written as text (taken back when it is one); the bytes consumed from the ':', 0 when none.
uint64_t render_scheme_url(inline_scan *scan, uint64_t p);
