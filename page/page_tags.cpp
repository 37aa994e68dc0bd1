// page_tags.cpp - comments across lines, extension tags and HTML tags the core does not know, and
// behaviour switches.
#include "page_tags.h"

#include "page_limits.h"
#include "page_note_marks.h"
#include "page_templates.h"

#include "wt_page_contract.h"

namespace {

enum class tag_rule : uint8_t {
    opaque,        // kept as written, nothing inside is a page construct (nowiki)
    drop,          // removed with its content
    code_block,    // content shown as escaped text in <pre>
    preformatted,  // <pre>: its attributes kept, references in its content read
    code_inline,   // content shown as escaped text in <code>
    math,          // likewise, with class="math"
    keep_content,  // the tags go, the content stays
    html,          // an HTML tag of the wiki's allow-list: the core writes it
    note,          // <ref>: a numbered marker, its content a note
    note_list,     // <references>: the notes are listed here
    gallery,       // <gallery>: its lines are figures
    image_map,     // <imagemap>: its first line is a figure, the map goes
    converted,     // <langconvert>: its content rendered and converted into another variant
};

struct tag_entry {
    const char *name;
    tag_rule rule;
};

constexpr tag_entry k_tags[] = {
    {"nowiki", tag_rule::opaque},
    {"ref", tag_rule::note},
    {"references", tag_rule::note_list},
    {"gallery", tag_rule::gallery},
    {"templatedata", tag_rule::drop},
    {"imagemap", tag_rule::image_map},
    {"timeline", tag_rule::drop},
    {"score", tag_rule::drop},
    {"graph", tag_rule::drop},
    {"mapframe", tag_rule::drop},
    {"maplink", tag_rule::drop},
    {"categorytree", tag_rule::drop},
    {"indicator", tag_rule::drop},
    {"inputbox", tag_rule::drop},
    {"charinsert", tag_rule::drop},
    {"hiero", tag_rule::drop},
    {"includeonly", tag_rule::drop},
    {"dynamicpagelist", tag_rule::drop},
    {"templatestyles", tag_rule::drop},
    {"section", tag_rule::drop},
    {"langconvert", tag_rule::converted},
    {"syntaxhighlight", tag_rule::code_block},
    {"source", tag_rule::code_block},
    {"pre", tag_rule::preformatted},
    {"math", tag_rule::math},
    {"chem", tag_rule::math},
    {"ce", tag_rule::math},
    {"div", tag_rule::html},
    {"center", tag_rule::html},
    {"blockquote", tag_rule::html},
    {"poem", tag_rule::keep_content},
    {"noinclude", tag_rule::keep_content},
    {"onlyinclude", tag_rule::keep_content},
    {"font", tag_rule::html},
    {"big", tag_rule::html},
    {"abbr", tag_rule::html},
    {"cite", tag_rule::html},
    {"q", tag_rule::html},
    {"tt", tag_rule::html},
    {"var", tag_rule::html},
    {"kbd", tag_rule::html},
    {"samp", tag_rule::html},
    {"ins", tag_rule::html},
    {"mark", tag_rule::html},
    {"strike", tag_rule::html},
    {"dfn", tag_rule::html},
    {"bdi", tag_rule::html},
    {"bdo", tag_rule::html},
    {"time", tag_rule::html},
    {"ruby", tag_rule::html},
    {"rb", tag_rule::html},
    {"rt", tag_rule::html},
    {"rp", tag_rule::html},
    {"wbr", tag_rule::html},
    {"p", tag_rule::html},
};
static_assert(sizeof k_tags / sizeof k_tags[0] <= k_paired_tag_kinds);

constexpr bool same_name(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}
constexpr int k_nowiki_row = 0;
static_assert(same_name(k_tags[k_nowiki_row].name, "nowiki"));
constexpr int k_converted_row = 20;
static_assert(same_name(k_tags[k_converted_row].name, "langconvert"));

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool ends_tag_name(char c) {
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The table entry named by src[p, p + n), any case, or -1.
int find_tag(const char *p, uint64_t n) {
    for (int i = 0; i < static_cast<int>(sizeof k_tags / sizeof k_tags[0]); ++i)
        if (equals_word(p, n, k_tags[i].name)) return i;
    return -1;
}

uint64_t next_gt(page_state *state, tag_memo *memo, uint64_t from) {
    return find_closer(state->src, state->length, &memo->gt, from, WT_LITERAL(">"));
}

// The next "</name" (any case, then a byte that ends a name) at or after `from`, or the length.
uint64_t next_closing_tag(page_state *state, tag_memo *memo, int tag, uint64_t from) {
    uint64_t at = state->length;
    if (recall_closer(&memo->closing[tag], from, &at)) return at;
    const char *src = state->src;
    const char *name = k_tags[tag].name;
    uint64_t n = std::strlen(name);
    for (uint64_t p = from; p < state->length;) {
        const void *hit = std::memchr(src + p, '<', state->length - p);
        if (hit == nullptr) break;
        p = static_cast<uint64_t>(static_cast<const char *>(hit) - src);
        if (p + 2 + n < state->length && src[p + 1] == '/' && equals_word(src + p + 2, n, name) &&
            ends_tag_name(src[p + 2 + n])) {
            at = p;
            break;
        }
        ++p;
    }
    return remember_closer(&memo->closing[tag], from, at);
}

bool has_inline_attribute(const char *p, uint64_t n) {
    for (uint64_t i = 0; i + 6 <= n; ++i)
        if (equals_word(p + i, 6, "inline") && (i == 0 || !is_letter(p[i - 1])) &&
            (i + 6 == n || !is_letter(p[i + 6])))
            return true;
    return false;
}

}  // namespace

page_slice tag_attribute(const char *src, uint64_t from, uint64_t to, const char *name) {
    uint64_t n = std::strlen(name);
    for (uint64_t i = from; i + n < to; ++i) {
        if (!equals_word(src + i, n, name) || (i > from && is_letter(src[i - 1]))) continue;
        uint64_t p = i + n;
        while (p < to && (src[p] == ' ' || src[p] == '\t')) ++p;
        if (p >= to || src[p] != '=') continue;
        ++p;
        while (p < to && (src[p] == ' ' || src[p] == '\t')) ++p;
        if (p < to && (src[p] == '"' || src[p] == '\'')) {
            char quote = src[p++];
            uint64_t start = p;
            while (p < to && src[p] != quote) ++p;
            return {start, p - start};
        }
        uint64_t start = p;
        while (p < to && src[p] != ' ' && src[p] != '\t' && src[p] != '/' && src[p] != '\n') ++p;
        return {start, p - start};
    }
    return {from, 0};
}

namespace {

// Where the closing tag of the tag #tag built at pos starts, or the length: all such tags are
// paired in one pass the first time.
uint64_t made_close(page_state *state, tag_memo *memo, uint64_t pos) {
    if (!memo->made_paired) {
        memo->made_paired = true;
        if (!pair_made_tags(state->src, state->length, 0, &state->made)) state->failed = true;
    }
    return made_tag_close(&state->made, pos, state->length);
}

// The ref level a tag at pos stands in: levels whose content ended before it are left.
int ref_level(tag_memo *memo, uint64_t pos) {
    if (pos >= memo->ref_content_end) memo->made_depth = 0;
    while (memo->made_depth > 1 && memo->made_ends[memo->made_depth - 1] <= pos) --memo->made_depth;
    return memo->made_depth;
}

// <ref>, <ref name=x/> and <references>: markers, notes and lists. `mark` is the byte after the
// tag's name (page_note_marks.h). Returns the bytes to skip.
uint64_t scan_note_tag(page_state *state, tag_memo *memo, int tag, uint64_t pos, uint64_t gt,
                       bool closing, char mark) {
    const char *src = state->src;
    bool list = k_tags[tag].rule == tag_rule::note_list;
    bool self_closing = src[gt - 1] == '/';
    bool made = mark == k_made_mark;
    int level = closing ? 0 : ref_level(memo, pos);
    bool inside = !closing && pos < memo->ref_content_end;
    // Inside a ref #tag built, a ref is one of its own; inside a written one only a ref the
    // expansion gave there (read with the note's text) counts.
    bool nested =
        inside && !list && level > 0 && memo->made[level - 1] && level < k_deepest_made_refs;
    bool later = inside && !list && is_later_mark(mark) && self_closing;
    // A stray closing tag, or one inside a ref's content (refs do not nest): the tag alone goes.
    if (closing || (inside && !nested && !later)) {
        mark_removed(state, pos, gt + 1);
        return gt + 1 - pos;
    }
    uint64_t limit = nested ? memo->made_ends[level - 1] : state->length;
    uint64_t close = self_closing ? limit
                     : made       ? made_close(state, memo, pos)
                                  : next_closing_tag(state, memo, tag, gt + 1);
    if (close > limit) close = limit;
    if (close >= limit && !self_closing && !list) {
        mark_removed(state, pos, gt + 1);  // never closed: the tag goes, the page stays
        return gt + 1 - pos;
    }
    uint64_t end = gt + 1;
    if (close < limit) {
        uint64_t close_gt = next_gt(state, memo, close);
        end = close_gt < state->length ? close_gt + 1 : state->length;
    }
    mark_removed(state, pos, end);
    // The notes read the attributes.
    if (list) {
        if (!state->note_lists.push({pos, end, replacement_kind::note_list, {0, 0}}))
            state->failed = true;
        return gt + 1 - pos;  // its content may define named notes
    }
    page_slice content = {gt + 1, end > gt + 1 ? close - gt - 1 : 0};
    uint64_t index = state->refs.size();
    uint64_t container = inside ? memo->made_refs[level - 1] : UINT64_MAX;
    if (!state->refs.push({pos, end, replacement_kind::ref, content}) ||
        !state->ref_names.push({{0, 0},
                                {0, 0},
                                UINT64_MAX,
                                0,
                                0,
                                {0, 0},
                                container,
                                static_cast<uint8_t>(later ? mark : 0)}))
        state->failed = true;
    if (later || content.length == 0) return gt + 1 - pos;
    if (!inside) {
        memo->ref_content_start = content.offset;
        memo->ref_content_end = close;
        memo->made_depth = 1;
        memo->made_ends[0] = close;
        memo->made_refs[0] = index;
        memo->made[0] = made;
    } else {
        memo->made_ends[level] = close;
        memo->made_refs[level] = index;
        memo->made[level] = made;
        memo->made_depth = level + 1;
    }
    return gt + 1 - pos;
}

// <gallery> and <imagemap>: the whole goes to a placeholder, its content scanned as the page's (so
// that references in captions count where they stand). An image map keeps its first line, the
// image; one inside another is no figure of its own. Returns the bytes to skip.
uint64_t scan_media_tag(page_state *state, tag_memo *memo, int tag, uint64_t pos, uint64_t gt) {
    const char *src = state->src;
    uint64_t close = next_closing_tag(state, memo, tag, gt + 1);
    if (src[gt - 1] == '/' || close >= state->length || pos < memo->media_end) {
        mark_removed(state, pos, gt + 1);
        return gt + 1 - pos;
    }
    uint64_t close_gt = next_gt(state, memo, close);
    uint64_t end = close_gt < state->length ? close_gt + 1 : state->length;
    bool map = k_tags[tag].rule == tag_rule::image_map;
    if (!state->files.push({pos,
                            end,
                            map ? replacement_kind::image_map : replacement_kind::gallery,
                            {gt + 1, close - gt - 1}}))
        state->failed = true;
    memo->media_end = end;
    if (map) {
        uint64_t line = gt + 1;
        while (line < close && is_wiki_space(src[line])) ++line;
        const void *feed = std::memchr(src + line, '\n', close - line);
        if (feed != nullptr)
            mark_removed(state, static_cast<uint64_t>(static_cast<const char *>(feed) - src),
                         close);
    }
    return gt + 1 - pos;
}

// <langconvert>: the whole goes to a placeholder, its content scanned as the page's. A
// self-closing one converts nothing (it may still show its error); an unclosed one, or one
// inside another's content, is dropped. Returns the bytes to skip.
uint64_t scan_converted_tag(page_state *state, tag_memo *memo, uint64_t pos, uint64_t gt) {
    const char *src = state->src;
    bool self_closing = src[gt - 1] == '/';
    uint64_t close = self_closing ? gt + 1 : next_closing_tag(state, memo, k_converted_row, gt + 1);
    if ((!self_closing && close >= state->length) || pos < memo->converted_end) {
        mark_removed(state, pos, gt + 1);
        return gt + 1 - pos;
    }
    uint64_t end = gt + 1;
    if (!self_closing) {
        uint64_t close_gt = next_gt(state, memo, close);
        end = close_gt < state->length ? close_gt + 1 : state->length;
    }
    mark_removed(state, pos, end);
    if (!state->tags.push({pos, end, replacement_kind::converted, {gt + 1, close - gt - 1}}))
        state->failed = true;
    memo->converted_end = end;
    return gt + 1 - pos;
}

// "<nowiki>" (any case) at p: the bytes of its opening tag; "<nowiki/>" is an empty section.
uint64_t nowiki_open_length(const char *p, uint64_t available, bool *empty) {
    constexpr literal open = WT_LITERAL("<nowiki");
    if (available < open.length + 1 || !equal_folded(p, open.text, open.length)) return 0;
    *empty = p[open.length] == '/';
    if (*empty) return available > open.length + 1 && p[open.length + 1] == '>' ? 9 : 0;
    return p[open.length] == '>' ? 8 : 0;
}

// An HTML tag of the wiki's list at pos whose text runs over lines or holds nowiki sections (its
// attribute values may: the wiki reads them with nowiki's content put back). The core reads a
// tag on one line, so the tag goes to it joined (page_emit writes it). Returns the bytes it
// takes, or 0 when it is no such tag; a '<' that starts no nowiki ends it, as in the wiki.
uint64_t scan_joined_tag(page_state *state, tag_memo *memo, uint64_t pos, uint64_t name_end) {
    const char *src = state->src;
    uint64_t length = state->length;
    bool joined = false;
    uint64_t i = name_end;
    while (i < length && src[i] != '>') {
        if (src[i] == '\n') joined = true;
        if (src[i] != '<') {
            ++i;
            continue;
        }
        bool empty = false;
        uint64_t open = nowiki_open_length(src + i, length - i, &empty);
        if (open == 0) return 0;
        joined = true;
        if (empty) {
            i += open;
            continue;
        }
        uint64_t close = next_closing_tag(state, memo, k_nowiki_row, i + open);
        if (close >= length) return 0;
        uint64_t close_gt = next_gt(state, memo, close);
        if (close_gt >= length) return 0;
        i = close_gt + 1;
    }
    if (i >= length || !joined) return 0;
    mark_removed(state, pos, i + 1);
    if (!state->tags.push({pos, i + 1, replacement_kind::joined_tag, {pos, i + 1 - pos}}))
        state->failed = true;
    return i + 1 - pos;
}

}  // namespace

uint64_t scan_angle(page_state *state, tag_memo *memo, uint64_t pos) {
    const char *src = state->src;
    uint64_t length = state->length;
    if (starts_with(src + pos, length - pos, WT_LITERAL("<!--"))) {
        uint64_t end = find_marker(src, pos + 4, length, "-->", 3);
        end = end < length ? end + 3 : length;
        mark_removed(state, pos, end);
        return end - pos;
    }
    bool closing = pos + 1 < length && src[pos + 1] == '/';
    uint64_t name_start = pos + 1 + (closing ? 1 : 0);
    uint64_t name_end = name_start;
    while (name_end < length && is_letter(src[name_end]) &&
           name_end - name_start < k_longest_tag_name)
        ++name_end;
    if (name_end == name_start || name_end >= length) return 1;
    // The expansion marks the refs and lists it built or shortened after their names.
    char mark = src[name_end];
    bool marked = mark == k_made_mark || is_later_mark(mark);
    int tag =
        ends_tag_name(mark) || marked ? find_tag(src + name_start, name_end - name_start) : -1;
    if (marked && tag >= 0 && k_tags[tag].rule != tag_rule::note &&
        k_tags[tag].rule != tag_rule::note_list)
        tag = -1;
    if (tag < 0 || k_tags[tag].rule == tag_rule::html) {
        // The core writes the wiki's HTML tags itself; it needs their text on one line.
        uint64_t html_end = name_end;
        while (html_end < length && src[html_end] >= '1' && src[html_end] <= '6') ++html_end;
        if (closing || html_end >= length || !ends_tag_name(src[html_end]) ||
            !is_wiki_tag_name(src + name_start, html_end - name_start))
            return 1;
        uint64_t joined = scan_joined_tag(state, memo, pos, html_end);
        return joined != 0 ? joined : 1;
    }
    uint64_t gt = next_gt(state, memo, name_end);
    if (gt >= length) return 1;
    tag_rule rule = k_tags[tag].rule;
    if (rule == tag_rule::note || rule == tag_rule::note_list) {
        if ((state->config->flags & WTPAGE_DROP_REFERENCES) == 0)
            return scan_note_tag(state, memo, tag, pos, gt, closing, mark);
        rule = tag_rule::drop;
    }
    if (rule == tag_rule::gallery || rule == tag_rule::image_map) {
        if ((state->config->flags & WTPAGE_DROP_FILES) != 0)
            rule = tag_rule::drop;
        else if (!closing)
            return scan_media_tag(state, memo, tag, pos, gt);
    }
    bool self_closing = src[gt - 1] == '/';
    if (rule == tag_rule::converted && !closing) return scan_converted_tag(state, memo, pos, gt);
    if (rule == tag_rule::preformatted && self_closing && !closing) {
        mark_removed(state, pos, gt + 1);  // "<pre/>" is an empty one
        if (!state->tags.push({pos, gt + 1, replacement_kind::preformatted, {gt + 1, 0}}))
            state->failed = true;
        return gt + 1 - pos;
    }
    if (rule == tag_rule::keep_content || closing || self_closing) {
        // A stray closing tag of an opaque kind is the core's to show, and so is a page's stray
        // </includeonly> (the wiki shows it as text).
        if (rule == tag_rule::opaque ||
            (closing && std::strcmp(k_tags[tag].name, "includeonly") == 0))
            return 1;
        mark_removed(state, pos, gt + 1);
        return gt + 1 - pos;
    }
    uint64_t close = mark == k_made_mark ? made_close(state, memo, pos)
                                         : next_closing_tag(state, memo, tag, gt + 1);
    if (close >= length) {
        // An unclosed nowiki is text; an unclosed <pre> is the HTML tag, which the core writes.
        if (rule == tag_rule::opaque || rule == tag_rule::preformatted) return 1;
        mark_removed(state, pos, gt + 1);  // never closed: the tag goes, the page stays
        return gt + 1 - pos;
    }
    uint64_t close_gt = next_gt(state, memo, close);
    uint64_t end = close_gt < length ? close_gt + 1 : length;
    if (rule == tag_rule::opaque) {
        // The core reads a nowiki section within a line written "<nowiki>…</nowiki>"; one over
        // lines, or with its tags written otherwise ("<NoWiki >"), stands as a whole.
        bool plain_tags = gt == pos + 7 && close_gt == close + 8 &&
                          std::memcmp(src + pos, "<nowiki>", 8) == 0 &&
                          std::memcmp(src + close, "</nowiki>", 9) == 0;
        if (plain_tags && std::memchr(src + gt + 1, '\n', close - gt - 1) == nullptr)
            return end - pos;
        mark_removed(state, pos, end);
        if (!state->tags.push({pos, end, replacement_kind::nowiki_lines, {gt + 1, close - gt - 1}}))
            state->failed = true;
        return end - pos;
    }
    mark_removed(state, pos, end);
    if (rule == tag_rule::drop) {
        // A reference's citation templates are used by the page even though it is not shown.
        count_templates_in(state, gt + 1, close);
        return end - pos;
    }
    replacement_kind kind =
        rule == tag_rule::math           ? replacement_kind::math
        : rule == tag_rule::preformatted ? replacement_kind::preformatted
        : rule == tag_rule::code_inline || has_inline_attribute(src + name_end, gt - name_end)
            ? replacement_kind::code_inline
            : replacement_kind::code_block;
    if (!state->tags.push({pos, end, kind, {gt + 1, close - gt - 1}})) state->failed = true;
    return end - pos;
}

// The switches the wiki knows in any case ("__notoc__"); every other is written in capitals.
constexpr const char *k_any_case_switches[] = {"notoc", "nogallery",        "forcetoc",
                                               "toc",   "noeditsection",    "notitleconvert",
                                               "notc",  "nocontentconvert", "nocc"};

// The length of a switch of k_any_case_switches at pos ("__" on both sides), else 0.
uint64_t any_case_switch(const page_state *state, uint64_t pos) {
    const char *src = state->src;
    uint64_t p = pos + 2;
    while (p < state->length && p - pos < k_longest_switch && is_letter(src[p])) ++p;
    if (p + 1 >= state->length || src[p] != '_' || src[p + 1] != '_') return 0;
    for (const char *word : k_any_case_switches)
        if (equals_word(src + pos + 2, p - pos - 2, word)) return p + 2 - pos;
    return 0;
}

uint64_t scan_switch(page_state *state, uint64_t pos) {
    const char *src = state->src;
    if (uint64_t n = any_case_switch(state, pos)) {
        mark_removed(state, pos, pos + n);
        if (!state->switches.push(pos)) state->failed = true;
        return n;
    }
    uint64_t p = pos + 2;
    while (p < state->length && p - pos < k_longest_switch &&
           ((src[p] >= 'A' && src[p] <= 'Z') || src[p] == '_'))
        ++p;
    // The word ends at the first "__" after at least two capitals.
    uint64_t word_end = pos + 2;
    while (word_end + 1 < p && !(src[word_end] == '_' && src[word_end + 1] == '_')) ++word_end;
    if (word_end < pos + 4 || word_end + 1 >= p) return 1;
    mark_removed(state, pos, word_end + 2);
    if (!state->switches.push(pos)) state->failed = true;
    return word_end + 2 - pos;
}

tag_extent read_tag_extent(page_state *state, tag_memo *memo, uint64_t pos) {
    const char *src = state->src;
    uint64_t length = state->length;
    if (starts_with(src + pos, length - pos, WT_LITERAL("<!--"))) {
        uint64_t end = find_marker(src, pos + 4, length, "-->", 3);
        return {(end < length ? end + 3 : length) - pos, 0};
    }
    uint64_t name_start = pos + 1;
    uint64_t name_end = name_start;
    while (name_end < length && is_letter(src[name_end]) &&
           name_end - name_start < k_longest_tag_name)
        ++name_end;
    if (name_end == name_start || name_end >= length || !ends_tag_name(src[name_end])) return {};
    int tag = find_tag(src + name_start, name_end - name_start);
    if (tag < 0) return {};
    tag_rule rule = k_tags[tag].rule;
    const char *name = k_tags[tag].name;
    // Extension tags whose content is wikitext of its own: references (citations above all),
    // indicators and poems. The other dropped tags hold their own languages; the rest are HTML.
    bool own_wikitext = std::strcmp(name, "ref") == 0 || std::strcmp(name, "references") == 0 ||
                        std::strcmp(name, "indicator") == 0 || std::strcmp(name, "poem") == 0;
    bool unparsed =
        rule == tag_rule::opaque || rule == tag_rule::code_block || rule == tag_rule::code_inline ||
        rule == tag_rule::preformatted || rule == tag_rule::math ||
        ((rule == tag_rule::drop || rule == tag_rule::gallery || rule == tag_rule::image_map) &&
         !own_wikitext && std::strcmp(name, "includeonly") != 0);
    if (!unparsed && !own_wikitext) return {};
    uint64_t gt = next_gt(state, memo, name_end);
    if (gt >= length) return {};
    if (src[gt - 1] == '/') return {gt + 1 - pos, 0};  // attributes are no wikitext either
    uint64_t close = next_closing_tag(state, memo, tag, gt + 1);
    if (close >= length) return {};  // never closed: the tag is text
    if (own_wikitext) return {gt + 1 - pos, close};
    uint64_t close_gt = next_gt(state, memo, close);
    return {(close_gt < length ? close_gt + 1 : length) - pos, 0};
}
