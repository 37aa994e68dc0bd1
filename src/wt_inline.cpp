// wt_inline.cpp - the inline renderer: text, character references, allowed tags, comments, nowiki
// and emphasis. The link rules live in wt_links.cpp.
//
// Linear on every slice: found closers are always consumed, what a search found (or that it found
// nothing) is remembered in the slice's inline_scan, and an apostrophe run is counted only as far
// as the rule looks (five).
#include <array>
#include <cctype>
#include <cstring>

#include "wt_emphasis.h"
#include "wt_entities.h"
#include "wt_html_tags.h"
#include "wt_inline_scan.h"
#include "wt_name_rows.h"

namespace {

// What an allowed tag does to its scope.
enum class tag_role : uint8_t { standalone, opens, closes };

// The tags that open an element, as a scope's stack records them.
enum tag_name : uint8_t {
    tag_code,
    tag_s,
    tag_del,
    tag_sub,
    tag_sup,
    tag_u,
    tag_b,
    tag_i,
    tag_span,
    tag_small,
    tag_name_count
};

struct allowed_tag {
    literal markup;
    tag_role role;
    tag_name name;  // not used by the standalone <br> forms
};

// No tag of this table is a prefix of another, so at most one can match and order does not matter.
constexpr allowed_tag k_allowed_tags[] = {
    {WT_LITERAL("<br>"), tag_role::standalone, tag_code},
    {WT_LITERAL("<br/>"), tag_role::standalone, tag_code},
    {WT_LITERAL("<br />"), tag_role::standalone, tag_code},
    {WT_LITERAL("<code>"), tag_role::opens, tag_code},
    {WT_LITERAL("</code>"), tag_role::closes, tag_code},
    {WT_LITERAL("<s>"), tag_role::opens, tag_s},
    {WT_LITERAL("</s>"), tag_role::closes, tag_s},
    {WT_LITERAL("<del>"), tag_role::opens, tag_del},
    {WT_LITERAL("</del>"), tag_role::closes, tag_del},
    {WT_LITERAL("<sub>"), tag_role::opens, tag_sub},
    {WT_LITERAL("</sub>"), tag_role::closes, tag_sub},
    {WT_LITERAL("<sup>"), tag_role::opens, tag_sup},
    {WT_LITERAL("</sup>"), tag_role::closes, tag_sup},
    {WT_LITERAL("<u>"), tag_role::opens, tag_u},
    {WT_LITERAL("</u>"), tag_role::closes, tag_u},
    {WT_LITERAL("<b>"), tag_role::opens, tag_b},
    {WT_LITERAL("</b>"), tag_role::closes, tag_b},
    {WT_LITERAL("<i>"), tag_role::opens, tag_i},
    {WT_LITERAL("</i>"), tag_role::closes, tag_i},
    {WT_LITERAL("<span>"), tag_role::opens, tag_span},
    {WT_LITERAL("</span>"), tag_role::closes, tag_span},
    {WT_LITERAL("<small>"), tag_role::opens, tag_small},
    {WT_LITERAL("</small>"), tag_role::closes, tag_small},
};

// A "<span …>" with allowed attributes opens a span like "<span>" does.
constexpr allowed_tag k_attributed_span = {WT_LITERAL("<span "), tag_role::opens, tag_span};

// What a scope writes to close each name: the closing tag of the table.
constexpr std::array<literal, tag_name_count> k_closing_tags = [] {
    std::array<literal, tag_name_count> closers{};
    for (const allowed_tag &tag : k_allowed_tags)
        if (tag.role == tag_role::closes) closers[tag.name] = tag.markup;
    return closers;
}();
static_assert(tag_name_count <= k_wiki_tag_base, "the core's names lie below the wiki's");
static_assert(
    [] {
        for (const literal &closer : k_closing_tags)
            if (closer.text == nullptr) return false;
        return true;
    }(),
    "every name that opens has a closing tag");

constexpr literal k_named_references[] = {
    WT_LITERAL("&amp;"),  WT_LITERAL("&lt;"),   WT_LITERAL("&gt;"),    WT_LITERAL("&quot;"),
    WT_LITERAL("&apos;"), WT_LITERAL("&nbsp;"), WT_LITERAL("&ndash;"), WT_LITERAL("&mdash;"),
};

// The wiki's language also knows HTML's upper-case forms of the first four (what {{uc:&amp;}}
// makes).
constexpr literal k_wiki_named_references[] = {WT_LITERAL("&AMP;"), WT_LITERAL("&LT;"),
                                               WT_LITERAL("&GT;"), WT_LITERAL("&QUOT;")};

// Attribute names a <span> may carry; nothing that runs script or loads anything.
constexpr literal k_span_attributes[] = {
    WT_LITERAL("class"), WT_LITERAL("id"),   WT_LITERAL("style"),
    WT_LITERAL("title"), WT_LITERAL("lang"), WT_LITERAL("dir"),
};

// Style values holding any of these are refused: the CSS ways to run script or fetch a URL, and
// the escapes and comments that would hide them. image-set() fetches its images without url().
// A span must not move over the page that embeds it: no positioning (background-position goes
// too, for simplicity), no transforms of any spelling, no zoom, no inset, and no negative length
// (style_value_is_safe refuses the '-' of one), nor the functions that make one from positive
// numbers or read one from an attribute.
constexpr literal k_style_forbidden[] = {
    WT_LITERAL("expression"),   WT_LITERAL("url("),
    WT_LITERAL("javascript"),   WT_LITERAL("vbscript"),
    WT_LITERAL("@import"),      WT_LITERAL("behavior"),
    WT_LITERAL("-moz-binding"), WT_LITERAL("/*"),
    WT_LITERAL("\\"),           WT_LITERAL("&"),
    WT_LITERAL("image-set("),   WT_LITERAL("position"),
    WT_LITERAL("transform"),    WT_LITERAL("translate"),
    WT_LITERAL("rotate"),       WT_LITERAL("scale"),
    WT_LITERAL("zoom"),         WT_LITERAL("inset"),
    WT_LITERAL("sin("),         WT_LITERAL("cos("),
    WT_LITERAL("tan("),         WT_LITERAL("atan2("),
    WT_LITERAL("log("),         WT_LITERAL("attr("),
};

constexpr std::array<uint64_t, 256> k_style_forbidden_by_first =
    rows_by_first_byte(k_style_forbidden);

// Whether a bare URL may start at an 'h'; other words starting with "http" stay plain text.
inline bool may_start_bare_url(const char *p, uint64_t available) {
    return available >= 7 && p[1] == 't' && p[2] == 't' && p[3] == 'p' &&
           (p[4] == ':' || p[4] == 's');
}

// The next byte at or after `from` that can start a rule; everything before it is copied as is.
inline uint64_t next_rule_start(const char *text, uint64_t length, uint64_t from, bool brackets,
                                bool wiki) {
    for (;;) {
        from = wiki       ? (brackets ? find_inline_rule_start<true, true>(text, from, length)
                                      : find_inline_rule_start<false, true>(text, from, length))
               : brackets ? find_inline_rule_start<true>(text, from, length)
                          : find_inline_rule_start<false>(text, from, length);
        if (from == length || text[from] != 'h' || may_start_bare_url(text + from, length - from))
            return from;
        ++from;
    }
}

inline uint64_t next_special(const inline_scan *scan, uint64_t from) {
    // With no ']' ahead, neither link rule can apply at a '['.
    bool brackets = !closer_known_absent(&scan->bracket, from, scan->length);
    return next_rule_start(scan->text, scan->length, from, brackets,
                           rules_of(scan->run) == rule_set::wiki);
}

inline bool is_ascii_alpha(char byte) {
    return ascii_lower(byte) >= 'a' && ascii_lower(byte) <= 'z';
}

inline bool is_span_space(char byte) { return byte == ' ' || byte == '\t'; }

inline bool is_unquoted_value_byte(char byte) {
    return is_ascii_alpha(byte) || (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
           byte == '.';
}

bool equals_ignoring_case(const char *p, uint64_t length, literal word) {
    if (length != word.length) return false;
    for (uint64_t i = 0; i < length; ++i)
        if (ascii_lower(p[i]) != word.text[i]) return false;
    return true;
}

// The attribute text of a "<span …>" tag, from the space after "<span" to just before its '>':
// ( S+ NAME S* "=" S* VALUE )* S*, with the names and values of the allow-list. Stops at the first
// byte that does not fit, which is never past a '<'.
bool span_attributes_are_allowed(const char *a, uint64_t length) {
    uint64_t i = 0;
    for (;;) {
        uint64_t space_start = i;
        while (i < length && is_span_space(a[i])) ++i;
        if (i == length) return true;
        if (i == space_start) return false;
        uint64_t name_start = i;
        while (i < length && is_ascii_alpha(a[i])) ++i;
        bool known = false, is_style = false;
        for (const literal &name : k_span_attributes) {
            if (equals_ignoring_case(a + name_start, i - name_start, name)) {
                known = true;
                is_style = name.text[0] == 's';
            }
        }
        if (!known) return false;
        while (i < length && is_span_space(a[i])) ++i;
        if (i == length || a[i] != '=') return false;
        ++i;
        while (i < length && is_span_space(a[i])) ++i;
        if (i == length) return false;
        uint64_t value_start, value_end;
        if (a[i] == '"' || a[i] == '\'') {
            char quote = a[i];
            value_start = ++i;
            while (i < length && a[i] != quote && a[i] != '<') ++i;
            if (i == length || a[i] != quote) return false;
            value_end = i++;
        } else {
            value_start = i;
            while (i < length && is_unquoted_value_byte(a[i])) ++i;
            if (i == value_start) return false;
            value_end = i;
        }
        if (is_style && !style_value_is_safe(a + value_start, value_end - value_start))
            return false;
    }
}

// Rows are looked up by the byte after "<" or "</": a few candidates instead of the whole table.
// (Keys may collide; every candidate is compared in full.)
constexpr unsigned char tag_key(const char *p) {
    return static_cast<unsigned char>(p[1] == '/' ? p[2] ^ '\x80' : p[1]);
}

constexpr int k_max_candidates = 6;
struct tag_candidates {
    uint8_t rows[k_max_candidates];  // indices into k_allowed_tags
    uint8_t count;
};

constexpr std::array<tag_candidates, 256> k_tag_candidates = [] {
    std::array<tag_candidates, 256> table{};
    for (size_t row = 0; row < std::size(k_allowed_tags); ++row) {
        tag_candidates &slot = table[tag_key(k_allowed_tags[row].markup.text)];
        slot.rows[slot.count++] = static_cast<uint8_t>(row);
    }
    return table;
}();

// The row of the fixed table whose tag starts at p, or null.
const allowed_tag *match_table_tag(const char *p, uint64_t available) {
    if (available < 3) return nullptr;  // every tag has at least three bytes
    const tag_candidates &candidates = k_tag_candidates[tag_key(p)];
    for (int i = 0; i < candidates.count; ++i) {
        const allowed_tag &tag = k_allowed_tags[candidates.rows[i]];
        if (starts_with(p, available, tag.markup)) return &tag;
    }
    return nullptr;
}

// A "<span …>" whose '>' is at offset gt from p (gt == available: no '>'), or 0.
uint64_t match_span_tag(const char *p, uint64_t available, uint64_t gt) {
    if (gt >= available || !starts_with(p, available, k_attributed_span.markup)) return 0;
    return span_attributes_are_allowed(p + 5, gt - 5) ? gt + 1 : 0;
}

// The allowed tag at p and its length, or null. `next_gt` remembers the next '>' in the offsets of
// the slice p lies `at` bytes into; null searches afresh.
const allowed_tag *match_tag_row(const char *p, uint64_t available, uint64_t *length,
                                 closer_memo *next_gt, uint64_t at) {
    if (const allowed_tag *row = match_table_tag(p, available)) {
        *length = row->markup.length;
        return row;
    }
    if (!starts_with(p, available, k_attributed_span.markup)) return nullptr;
    closer_memo fresh = {};
    closer_memo *memo = next_gt != nullptr ? next_gt : &fresh;
    uint64_t gt = find_closer(p - at, at + available, memo, at, WT_LITERAL(">")) - at;
    *length = match_span_tag(p, available, gt);
    return *length != 0 ? &k_attributed_span : nullptr;
}

// Whether the scope lets an allowed tag through, recording its effect if so. An opening tag needs
// room on the stack; a closing tag needs an open tag of its name and removes the innermost such
// entry (tags opened after it stay open). The stack holds at most 64 entries, so the search is
// bounded.
bool admit_tag(tag_scope *scope, const allowed_tag &tag) {
    switch (tag.role) {
        case tag_role::standalone: return true;
        case tag_role::opens:
            if (scope->depth == k_max_open_tags) return false;
            scope->open[scope->depth++] = tag.name;
            return true;
        case tag_role::closes:
            for (int at = scope->depth - 1; at >= 0; --at) {
                if (scope->open[at] != tag.name) continue;
                std::memmove(scope->open + at, scope->open + at + 1,
                             static_cast<size_t>(scope->depth - at - 1));
                --scope->depth;
                return true;
            }
            return false;
    }
    return false;
}

struct emphasis {
    bool bold;
    bool italic;
};

// A run of apostrophes at p; returns the bytes consumed.
uint64_t render_apostrophes(const char *text, uint64_t length, uint64_t p, emphasis *state,
                            wt_buf *out) {
    uint64_t run = 1;
    while (run < 5 && p + run < length && text[p + run] == '\'') ++run;  // five is all it looks at
    if (run >= 5) {
        static constexpr const char *k_combined[2][2] = {
            // [bold][italic] before
            {"<b><i>", "</i><b>"},
            {"</b><i>", "</i></b>"},
        };
        wt_buf_append_str(out, k_combined[state->bold][state->italic]);
        // Every row of the combined table flips both flags.
        state->bold = !state->bold;
        state->italic = !state->italic;
        return 5;
    }
    uint64_t consumed = 0;
    if (run == 4) {
        wt_buf_append_char(out, '\'');
        consumed = 1;
        run = 3;
    }
    if (run == 3) {
        wt_buf_append_str(out, state->bold ? "</b>" : "<b>");
        state->bold = !state->bold;
        return consumed + 3;
    }
    if (run == 2) {
        wt_buf_append_str(out, state->italic ? "</i>" : "<i>");
        state->italic = !state->italic;
        return 2;
    }
    wt_buf_append_char(out, '\'');
    return 1;
}

// A nowiki section's content as text. The wiki lets character references through it: only the
// markup is hidden.
void write_nowiki_content(const char *content, uint64_t length, rule_set rules, wt_buf *out) {
    if (rules != rule_set::wiki) {
        wt_buf_append_html_escaped(out, content, length);
        return;
    }
    write_text_with_references(content, length, out);
}

}  // namespace

void write_text_with_references(const char *content, uint64_t length, wt_buf *out) {
    if (content == nullptr) return;
    for (uint64_t i = 0; i < length;) {
        const void *amp = std::memchr(content + i, '&', length - i);
        uint64_t stop = amp != nullptr
                            ? static_cast<uint64_t>(static_cast<const char *>(amp) - content)
                            : length;
        wt_buf_append_html_escaped(out, content + i, stop - i);
        if (stop == length) break;
        i = stop + render_wiki_character_reference(content + stop, length - stop, out);
    }
}

namespace {

// Rules for a '<': comment, nowiki, allowed tag, else an escaped '<'. Returns the bytes consumed,
// or 0 when an unclosed comment drops the rest of the slice.
uint64_t render_angle(inline_scan *scan, uint64_t p) {
    const char *text = scan->text;
    uint64_t length = scan->length;
    uint64_t available = length - p;
    hidden_section hidden = match_hidden_section(text, p, length, &scan->hidden);
    switch (hidden.kind) {
        case hidden_kind::comment: return hidden.end - p;
        case hidden_kind::unclosed_comment: return 0;
        case hidden_kind::nowiki:
            write_nowiki_content(text + hidden.content,
                                 hidden.end - k_nowiki_close.length - hidden.content,
                                 rules_of(scan->run), scan->out);
            return hidden.end - p;
        case hidden_kind::unclosed_nowiki:
        case hidden_kind::none: break;
    }
    if (rules_of(scan->run) == rule_set::wiki) {
        // An empty nowiki only separates what stands around it.
        for (literal empty : {WT_LITERAL("<nowiki/>"), WT_LITERAL("<nowiki />")})
            if (starts_with(text + p, available, empty)) return empty.length;
        uint64_t consumed = render_wiki_tag(text, length, p, scan->tags, &scan->angle, scan->out);
        if (consumed != 0) return consumed;
        wt_buf_append(scan->out, "&lt;", 4);
        return 1;
    }
    uint64_t tag_length = 0;
    const allowed_tag *tag = match_tag_row(text + p, available, &tag_length, &scan->angle, p);
    if (tag != nullptr && admit_tag(scan->tags, *tag)) {
        wt_buf_append(scan->out, text + p, tag_length);
        return tag_length;
    }
    wt_buf_append(scan->out, "&lt;", 4);
    return 1;
}

}  // namespace

int style_value_is_safe(const char *value, uint64_t length) {
    if (value == nullptr) return length == 0;
    for (uint64_t i = 0; i < length; ++i) {
        // A negative length ("-1px", "-.5em") or a subtraction ("calc(0px - 9px)", whose '-'
        // CSS wants between blanks) can pull the span over what comes before it; a prefix such
        // as "-moz-" is followed by a letter and passes.
        if (value[i] == '-' && i + 1 < length &&
            ((value[i + 1] >= '0' && value[i + 1] <= '9') || value[i + 1] == '.' ||
             is_wiki_space(value[i + 1])))
            return 0;
        for (uint64_t rows = k_style_forbidden_by_first[static_cast<unsigned char>(value[i])];
             rows != 0; rows &= rows - 1) {
            const literal &word = k_style_forbidden[__builtin_ctzll(rows)];
            if (word.length > length - i) continue;
            uint64_t k = 1;
            while (k < word.length && ascii_lower(value[i + k]) == word.text[k]) ++k;
            if (k == word.length) return 0;
        }
    }
    return 1;
}

int is_html_entity(const char *p, uint64_t available) {
    if (p == nullptr || available <= 2 || p[0] != '&') return 0;
    if (p[1] == '#') {
        uint64_t i = p[2] == 'x' || p[2] == 'X' ? 3 : 2;
        while (i < available && std::isalnum(static_cast<unsigned char>(p[i]))) ++i;
        return i < available && p[i] == ';';
    }
    for (const literal &name : k_named_references)
        if (starts_with(p, available, name)) return 1;
    return 0;
}

int is_wiki_entity(const char *p, uint64_t available) {
    if (is_html_entity(p, available)) return 1;
    for (const literal &name : k_wiki_named_references)
        if (starts_with(p, available, name)) return 1;
    return 0;
}

int match_allowed_tag(const char *p, uint64_t available, uint64_t *matched) {
    if (p == nullptr || available == 0 || p[0] != '<') return 0;
    uint64_t length = 0;
    if (match_tag_row(p, available, &length, nullptr, 0) == nullptr) return 0;
    if (matched != nullptr) *matched = length;
    return 1;
}

void close_tag_scope(tag_scope *scope, wt_buf *out) {
    if (scope == nullptr) return;
    for (int at = scope->depth - 1; at >= 0; --at) {
        if (scope->open[at] >= k_wiki_tag_base) {
            write_wiki_closing_tag(scope->open[at], out);
            continue;
        }
        const literal &closer = k_closing_tags[scope->open[at]];
        wt_buf_append(out, closer.text, closer.length);
    }
    scope->depth = 0;
}

void parse_inline_internal(const char *text, uint64_t length, wt_buf *out, render_run *run) {
    tag_scope scope;
    scope.depth = 0;
    render_inline_in_scope(text, length, out, run, &scope);
    close_tag_scope(&scope, out);
}

void render_inline_in_scope(const char *text, uint64_t length, wt_buf *out, render_run *run,
                            tag_scope *scope) {
    if (scope == nullptr) return parse_inline_internal(text, length, out, run);
    if (text == nullptr || length == 0) return;
    // Most labels and many lines hold no rule at all: one search, one copy.
    if (next_rule_start(text, length, 0, true, rules_of(run) == rule_set::wiki) == length) {
        wt_buf_append(out, text, length);
        return;
    }
    inline_scan scan = {};
    scan.text = text;
    scan.length = length;
    scan.out = out;
    scan.run = run;
    scan.tags = scope;
    emphasis state = {false, false};
    bool wiki = rules_of(run) == rule_set::wiki;
    emphasis_line line = {};
    uint64_t p = 0;
    while (p < length) {
        uint64_t plain = next_special(&scan, p);
        if (plain != p) {
            wt_buf_append(out, text + p, plain - p);
            p = plain;
            if (p == length) break;
        }
        uint64_t consumed = 0;
        switch (k_inline_rule_at[static_cast<unsigned char>(text[p])]) {
            case inline_rule::none:  // never: the search stops only at rule bytes
                wt_buf_append_char(out, text[p]);
                consumed = 1;
                break;
            case inline_rule::angle:
                consumed = render_angle(&scan, p);
                if (consumed == 0)
                    p = length;  // unclosed comment: the rest of the slice is dropped
                break;
            case inline_rule::close_angle:
                wt_buf_append(out, "&gt;", 4);
                consumed = 1;
                break;
            case inline_rule::apostrophes:
                if (wiki && p + 1 < length && text[p + 1] == '\'') {
                    uint64_t count = 2;
                    while (p + count < length && text[p + count] == '\'') ++count;
                    consumed = emphasis_note_run(&line, text, p, count, out);
                } else {
                    consumed = render_apostrophes(text, length, p, &state, out);
                }
                break;
            case inline_rule::bracket:
                consumed = render_internal_link(&scan, p);
                if (consumed == 0) consumed = render_external_link(&scan, p);
                if (consumed == 0) {
                    // Learn once whether any ']' lies ahead: if not, later '['s are plain text.
                    if (!scan.bracket.known)
                        find_closer(text, length, &scan.bracket, p, WT_LITERAL("]"));
                    wt_buf_append_char(out, '[');
                    consumed = 1;
                }
                break;
            case inline_rule::bare_url:
                consumed = render_bare_url(&scan, p);
                if (consumed == 0) {
                    wt_buf_append_char(out, 'h');
                    consumed = 1;
                }
                break;
            case inline_rule::ampersand:
                if (wiki) {
                    consumed = render_wiki_character_reference(text + p, length - p, out);
                    break;
                }
                if (is_html_entity(text + p, length - p))
                    wt_buf_append_char(out, '&');
                else
                    wt_buf_append(out, "&amp;", 5);
                consumed = 1;
                break;
            case inline_rule::scheme_colon:
                consumed = render_scheme_url(&scan, p);
                if (consumed == 0) {
                    wt_buf_append_char(out, ':');
                    consumed = 1;
                }
                break;
            case inline_rule::marker:
                consumed = hook_marker(run, text + p, length - p, out);
                if (consumed == 0) {
                    wt_buf_append_char(out, text[p]);
                    consumed = 1;
                }
                break;
        }
        p += consumed;
    }
    if (wiki) emphasis_line_finish(&line, out);
    if (state.italic) wt_buf_append(out, "</i>", 4);
    if (state.bold) wt_buf_append(out, "</b>", 4);
}
