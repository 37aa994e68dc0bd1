// page_text.cpp - plain text from the core's HTML, and character references.
#include "page_text.h"

#include "page_limits.h"
#include "page_result.h"
#include "wt_page_contract.h"

namespace {

// Turns HTML tags and text pieces into plain text at the end of walk->body. Outside tables a tag
// mostly records a debt in the walk (line breaks, a list prefix, a definition's indent), and the
// next text_append pays it before its text, so structure with nothing after it leaves no trailing
// blank lines. Inside a table, tags write tabs and spaces at once, because a row has to stay on
// one line. Spaces are trimmed back no further than k_result_body_offset, which keeps the bytes
// before the body intact. The character reference functions stand apart and touch no walk state.
struct named_entity {
    literal name;  // without '&' and ';'
    const char *utf8;
};

constexpr named_entity k_entities[] = {
    {WT_LITERAL("amp"), "&"},
    {WT_LITERAL("lt"), "<"},
    {WT_LITERAL("gt"), ">"},
    {WT_LITERAL("quot"), "\""},
    {WT_LITERAL("apos"), "'"},
    {WT_LITERAL("nbsp"), "\xC2\xA0"},
    {WT_LITERAL("ndash"), "\xE2\x80\x93"},
    {WT_LITERAL("mdash"), "\xE2\x80\x94"},
    {WT_LITERAL("AMP"), "&"},
    {WT_LITERAL("LT"), "<"},
    {WT_LITERAL("GT"), ">"},
    {WT_LITERAL("QUOT"), "\""},
};

// Writes cp as one to four UTF-8 bytes, the lead byte telling how many follow. U+20AC takes the
// three-byte branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, that is E2 82 AC.
int append_code_point(wt_buf *out, uint64_t cp) {
    // Control characters (DEL among them, the placeholders' byte) are not text.
    bool control = (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7F && cp < 0xA0);
    // Surrogates and values past U+10FFFF have no valid UTF-8 form, so they become U+FFFD like the
    // control characters; the reference still leaves one visible character.
    if (control || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    char b[4];
    uint64_t n;
    if (cp < 0x80) {
        b[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        b[0] = static_cast<char>(0xC0 | (cp >> 6));
        b[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        b[0] = static_cast<char>(0xE0 | (cp >> 12));
        b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        b[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        b[0] = static_cast<char>(0xF0 | (cp >> 18));
        b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        b[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    return wt_buf_append(out, b, n);
}

// Decodes the reference p[0, n) (as entity_length measured it) to out.
int append_entity(wt_buf *out, const char *p, uint64_t n) {
    // The shortest numeric reference is four bytes long, "&#1;", so p[2] can be read.
    if (n >= 4 && p[1] == '#') {
        bool hex = p[2] == 'x' || p[2] == 'X';
        uint64_t cp = 0;
        // Stops one byte before n, at the ';'.
        for (uint64_t i = hex ? 3 : 2; i + 1 < n; ++i) {
            char c = p[i];
            // Whatever is neither 0-9 nor a-f is taken for A-F, so the digits must have been
            // checked before this call.
            uint64_t digit = c >= '0' && c <= '9'   ? static_cast<uint64_t>(c - '0')
                             : c >= 'a' && c <= 'f' ? static_cast<uint64_t>(c - 'a' + 10)
                                                    : static_cast<uint64_t>(c - 'A' + 10);
            cp = cp * (hex ? 16 : 10) + digit;
            // Clamping after each digit keeps a long reference from overflowing. The clamped value
            // stays out of range whatever digits follow, and so ends as U+FFFD.
            if (cp > 0x10FFFF) cp = 0x110000;
        }
        return append_code_point(out, cp);
    }
    // The two extra bytes are '&' and ';'. The comparison respects case, which is why the
    // upper-case forms have rows of their own.
    for (const named_entity &e : k_entities)
        if (n == e.name.length + 2 && std::memcmp(p + 1, e.name.text, e.name.length) == 0)
            return wt_buf_append_str(out, e.utf8);
    // A name without a row in the table stays as written, '&' and ';' included.
    return wt_buf_append(out, p, n);
}

// Tags that stand apart by a blank line outside tables. Headings are tested separately by the
// caller.
bool is_block_tag(const char *name, uint64_t n) {
    static constexpr literal k_blocks[] = {WT_LITERAL("p"),      WT_LITERAL("pre"),
                                           WT_LITERAL("figure"), WT_LITERAL("hr"),
                                           WT_LITERAL("dl"),     WT_LITERAL("blockquote")};
    for (const literal &b : k_blocks)
        if (n == b.length && std::memcmp(name, b.text, n) == 0) return true;
    return false;
}

bool is(const char *name, uint64_t n, literal word) {
    return n == word.length && std::memcmp(name, word.text, n) == 0;
}

}  // namespace

// For "&amp;x" this is 5. A result of 1 tells the caller to take the '&' as plain text, and since
// it is never 0, a loop that advances by it always moves on.
uint64_t entity_length(const char *p, uint64_t available) {
    int n = is_wiki_entity(p, available);
    if (n <= 0) return 1;
    // is_wiki_entity says yes; its extent ends at the ';'.
    const void *semi =
        std::memchr(p, ';', available < k_longest_entity ? available : k_longest_entity);
    return semi != nullptr ? static_cast<uint64_t>(static_cast<const char *>(semi) - p) + 1 : 1;
}

// Copies the stretches between ampersands whole and decodes in a single pass: "&amp;lt;" becomes
// "&lt;" and is not decoded again.
int append_decoded_entities(wt_buf *out, const char *p, uint64_t n) {
    for (uint64_t i = 0; i < n;) {
        const void *amp = std::memchr(p + i, '&', n - i);
        uint64_t stop =
            amp != nullptr ? static_cast<uint64_t>(static_cast<const char *>(amp) - p) : n;
        if (!wt_buf_append(out, p + i, stop - i)) return 0;
        i = stop;
        if (i >= n) break;
        uint64_t length = entity_length(p + i, n - i);
        if (!(length > 1 ? append_entity(out, p + i, length) : wt_buf_append_char(out, '&')))
            return 0;
        i += length;
    }
    return 1;
}

// Pays the debts in a fixed order: line breaks, list indent and number, definition indent, then
// the text. Debts are cleared once text is written; 0 means an append failed.
int text_append(page_walk *walk, const char *p, uint64_t n) {
    wt_buf *out = walk->body;
    // Empty text must not use up the debts, or a prefix would be written with nothing after it.
    if (n == 0) return 1;
    // Before the first text, owed breaks are dropped, so the page does not open with blank lines.
    if (walk->pending_breaks > 0 && !walk->at_start) {
        // Whitespace alone does not start a line of its own.
        uint64_t k = 0;
        while (k < n && (p[k] == ' ' || p[k] == '\t')) ++k;
        if (k == n) return 1;
        p += k;
        n -= k;
        // Spaces left at the end of the previous line go before the line feeds are added.
        while (out->length > k_result_body_offset && out->data[out->length - 1] == ' ')
            wt_buf_truncate(out, out->length - 1);
        for (int i = 0; i < walk->pending_breaks; ++i)
            if (!wt_buf_append_char(out, '\n')) return 0;
    }
    walk->pending_breaks = 0;
    if (walk->item_prefix_pending && walk->list_depth > 0) {
        int depth = walk->list_depth;
        // Two spaces for each level above the innermost: the third item of an ordered list at
        // depth 2 starts with "  3. ".
        for (int i = 1; i < depth; ++i)
            if (!wt_buf_append_str(out, "  ")) return 0;
        int level = depth - 1;
        bool ok = walk->list_ordered[level] ? wt_buf_append_uint(out, walk->list_number[level]) &&
                                                  wt_buf_append_str(out, ". ")
                                            : wt_buf_append_str(out, "- ");
        if (!ok) return 0;
    }
    if (walk->definition_pending && !wt_buf_append_str(out, "  ")) return 0;
    walk->item_prefix_pending = false;
    walk->definition_pending = false;
    walk->at_start = false;
    return wt_buf_append(out, p, n);
}

int text_newline(page_walk *walk) {
    if (!walk->text) return 1;
    if (walk->in_pre) {
        walk->pending_breaks = walk->pending_breaks > 1 ? walk->pending_breaks : 1;
        return 1;
    }
    // Owed breaks already separate the words, and at the start there is nothing to separate.
    if (walk->pending_breaks > 0 || walk->at_start) return 1;
    wt_buf *out = walk->body;
    // Between a cell's blocks a space may already stand.
    if (walk->table_depth > 0 && out->length > k_result_body_offset &&
        (out->data[out->length - 1] == ' ' || out->data[out->length - 1] == '\t'))
        return 1;
    return wt_buf_append_char(out, ' ');
}

int text_block(page_walk *walk, int breaks) {
    // The larger debt wins and debts do not add up: a closing paragraph and the next opening one
    // both ask for 2, and one blank line results.
    if (walk->pending_breaks < breaks) walk->pending_breaks = breaks;
    return 1;
}

namespace {

// Writes a separator now, after the breaks it is owed: an empty cell still takes its tab.
int text_separator(page_walk *walk, char separator) {
    wt_buf *out = walk->body;
    if (walk->pending_breaks > 0 && !walk->at_start) {
        while (out->length > k_result_body_offset && out->data[out->length - 1] == ' ')
            wt_buf_truncate(out, out->length - 1);
        for (int i = 0; i < walk->pending_breaks; ++i)
            if (!wt_buf_append_char(out, '\n')) return 0;
    }
    // The separator counts as output, so breaks owed from here on are written even if no cell has
    // had text yet.
    walk->pending_breaks = 0;
    walk->at_start = false;
    // The cell before ends with its text, not with the space its last block left.
    while (out->length > k_result_body_offset && out->data[out->length - 1] == ' ')
        wt_buf_truncate(out, out->length - 1);
    return wt_buf_append_char(out, separator);
}

// A space inside a cell where a block would start a line, unless one is already there.
int text_cell_space(page_walk *walk) {
    wt_buf *out = walk->body;
    // Owed breaks will separate the text anyway, and an empty body needs no leading space.
    if (walk->at_start || walk->pending_breaks > 0 || out->length <= k_result_body_offset) return 1;
    char last = out->data[out->length - 1];
    return last == ' ' || last == '\t' || last == '\n' ? 1 : wt_buf_append_char(out, ' ');
}

int table_tag(page_walk *walk, const char *name, uint64_t n, bool closing) {
    if (is(name, n, WT_LITERAL("table"))) {
        // The depth changes before the test below: the outermost table is at 1 after opening and
        // at 0 after closing.
        walk->table_depth += closing ? -1 : 1;
        // Without the !closing test, a nested table that closes (2 to 1) would count as the outer
        // one opening and reset its cell count in the middle of a row.
        if (walk->table_depth == 0 || (walk->table_depth == 1 && !closing)) {
            walk->row_cells = 0;
            return text_block(walk, 2);
        }
        return text_cell_space(walk);
    }
    // Rows and cells of a nested table run on as words in the outer cell, without tabs or line
    // breaks.
    if (walk->table_depth > 1) return closing ? 1 : text_cell_space(walk);
    if (is(name, n, WT_LITERAL("tr")) || is(name, n, WT_LITERAL("caption"))) {
        // Both the opening and the closing tag reset the count; the two breaks they ask for merge
        // into one.
        walk->row_cells = 0;
        return text_block(walk, 1);
    }
    // A cell: a tab before every one but the row's first.
    if (closing) return 1;
    // Cells "a", "" and "c" give "a", tab, tab, "c": the tab is written when a cell opens, whether
    // or not text follows.
    return walk->row_cells++ == 0 ? 1 : text_separator(walk, '\t');
}

bool is_table_tag(const char *name, uint64_t n) {
    return is(name, n, WT_LITERAL("table")) || is(name, n, WT_LITERAL("tr")) ||
           is(name, n, WT_LITERAL("td")) || is(name, n, WT_LITERAL("th")) ||
           is(name, n, WT_LITERAL("caption"));
}

}  // namespace

int text_tag(page_walk *walk, const char *name, uint64_t n, bool closing) {
    // Table tags come first because they have to change table_depth, which the test further down
    // relies on.
    if (is_table_tag(name, n)) return table_tag(walk, name, n, closing);
    // Noted before the table branch returns, so <pre> is tracked inside cells too.
    if (is(name, n, WT_LITERAL("pre"))) walk->in_pre = !closing;
    // Inside a table a block runs on: the row stays one line.
    if (walk->table_depth > 0) {
        // Lists inside a table leave list_depth and the item numbers alone; their items become
        // words separated by spaces.
        bool block = is(name, n, WT_LITERAL("br")) || is_block_tag(name, n) ||
                     (n == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') ||
                     is(name, n, WT_LITERAL("ol")) || is(name, n, WT_LITERAL("ul")) ||
                     is(name, n, WT_LITERAL("li")) || is(name, n, WT_LITERAL("dt")) ||
                     is(name, n, WT_LITERAL("dd"));
        return block ? text_cell_space(walk) : 1;
    }
    if (is_block_tag(name, n) || (n == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6'))
        return text_block(walk, 2);
    bool ordered = is(name, n, WT_LITERAL("ol"));
    if (ordered || is(name, n, WT_LITERAL("ul"))) {
        if (closing) {
            if (walk->list_depth > 0) --walk->list_depth;
            // An item that stayed empty must not hand its prefix to the text after the list.
            walk->item_prefix_pending = false;
        } else if (walk->list_depth < k_max_list_depth) {
            walk->list_ordered[walk->list_depth] = ordered;
            // Starts at 0 because <li> counts up before its number is written, which makes the
            // first item 1.
            walk->list_number[walk->list_depth] = 0;
            ++walk->list_depth;
        }
        // Leaving the outermost list owes a blank line; opening a list, or closing a nested one,
        // owes a plain line break.
        return text_block(walk, walk->list_depth == 0 ? 2 : 1);
    }
    if (is(name, n, WT_LITERAL("li")) && !closing) {
        // Numbers are kept per level, so an outer list goes on counting after a nested one ends.
        if (walk->list_depth > 0) ++walk->list_number[walk->list_depth - 1];
        walk->item_prefix_pending = true;
        return text_block(walk, 1);
    }
    if (is(name, n, WT_LITERAL("dt")) && !closing) return text_block(walk, 1);
    if (is(name, n, WT_LITERAL("dd")) && !closing) {
        walk->definition_pending = true;
        return text_block(walk, 1);
    }
    return 1;
}
