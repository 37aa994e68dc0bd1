// page_tables.cpp - tables: matched during the scan (line-based, nested, each one's extent
// recorded), then written into the wikitext the core renders as the wiki writes them: each table
// line becomes the HTML tags it stands for (<table>, <caption>, <tr>, <th>, <td>, with the
// attributes the wiki allows), each cell's content follows its tag, and every other line stays as
// it is. The core then renders tags, paragraphs and cells in one pass, as for tables written in
// HTML.
#include "page_tables.h"

#include "page_limits.h"

#include "wt_page_contract.h"

namespace {

bool drop_tables(const page_state *state) {
    return (state->config->flags & WTPAGE_DROP_TABLES) != 0;
}

// What a line starts with after its indentation (spaces, tabs, ':').
uint64_t after_indentation(const char *src, uint64_t length, uint64_t line_start) {
    uint64_t p = line_start;
    while (p < length && p - line_start < k_deepest_indentation &&
           (src[p] == ' ' || src[p] == '\t' || src[p] == ':'))
        ++p;
    return p;
}

uint64_t line_end(const char *src, uint64_t length, uint64_t pos) {
    const void *feed = std::memchr(src + pos, '\n', length - pos);
    return feed != nullptr ? static_cast<uint64_t>(static_cast<const char *>(feed) - src) : length;
}

void close_table(page_state *state, table_matcher *t, uint64_t end) {
    uint64_t depth = t->depth--;
    if (drop_tables(state)) {
        if (depth == 1) mark_removed(state, t->open, end);
        return;
    }
    if (t->dropped_at != 0) {
        if (depth == t->dropped_at) {
            mark_removed(state, t->open, end);
            t->dropped_at = 0;
        }
        return;
    }
    if (t->entries.size() == 0) return;  // its entry did not fit: the page fails anyway
    state->tables[t->entries.back()].end = end;
    t->entries.pop();
}

}  // namespace

void open_table(page_state *state, table_matcher *t, uint64_t line_start) {
    ++t->depth;
    if (t->depth == 1) t->open = line_start;
    if (drop_tables(state) || t->dropped_at != 0) return;
    if (t->depth > k_deepest_table) {
        t->dropped_at = t->depth;
        t->open = line_start;
        return;
    }
    // The table first: an entry always names one that exists.
    uint64_t index = state->tables.size();
    if (!state->tables.push({line_start, state->length, replacement_kind::table, {0, 0}}) ||
        !t->entries.push(index))
        state->failed = true;
}

uint64_t close_table_line(page_state *state, table_matcher *t, uint64_t line_start) {
    // A table ends at a line that starts with "|}" (after any indentation).
    const char *src = state->src;
    uint64_t length = state->length;
    uint64_t p = after_indentation(src, length, line_start);
    if (p + 1 >= length || src[p] != '|' || src[p + 1] != '}') return 0;
    close_table(state, t, line_end(src, length, p));
    return p + 2;
}

void finish_tables(page_state *state, table_matcher *t) {
    // Tables never closed end with the page.
    while (t->depth != 0) close_table(state, t, state->length);
    if (t->entries.failed) state->failed = true;
    t->entries.release();
}

namespace {

// One open table of the ones being written, innermost last.
struct table_level {
    uint64_t end;          // the end of its extent (its "|}" line's end)
    uint64_t indentation;  // the ':' before its "{|": each one a definition list around it
    const char *cell;      // the open cell's tag, or null
    bool row_open;
    bool had_row;               // a row was opened: a table without one gets an empty cell
    page_slice row_attributes;  // the pending "|-" line's attributes, written with its first cell
    // Ended by a table opened in it outside any cell, as HTML ends it: its lines write no tags,
    // its cells' content stays as text.
    bool ended;
    bool raw_cell;  // a line of table tags stands since its last row or cell line
    // Since its last cell: whether a block went before it (what follows it outside cells goes
    // too), and where text outside cells starts in its body (UINT64_MAX: none).
    bool fostering;
    uint64_t loose_text;
    // Its HTML, and what HTML moves out of it to stand before it: content outside any cell.
    wt_buf body;
    wt_buf fostered;
};

struct table_writer {
    page_state *state;
    emit_cursors *at;
    uint8_t base;
    wt_buf *out;      // the innermost table's body, or the page's wikitext
    wt_buf *page;     // the page's wikitext
    uint64_t nested;  // cursor into state->tables, past the tables already opened
    table_level levels[k_deepest_table];
    uint64_t depth;
};

// What keeps one forward scan's markup skipping linear: the next '>' found, and whether a
// "</nowiki>" is left before the scan's end.
struct markup_memo {
    uint64_t next_gt;
    bool nowiki_closes;
};

bool visible(const table_writer *w, uint64_t i) { return w->state->removed[i] == w->base; }

uint64_t next_visible(const table_writer *w, uint64_t i, uint64_t end) {
    while (i < end && !visible(w, i)) ++i;
    return i;
}

// The visible line feed that ends the line holding i, or end.
uint64_t visible_line_end(const table_writer *w, uint64_t i, uint64_t end) {
    const char *src = w->state->src;
    for (i = find_byte(src, i, end, '\n'); i < end; i = find_byte(src, i + 1, end, '\n'))
        if (visible(w, i)) return i;
    return end;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool starts_with_folded(const char *src, uint64_t i, uint64_t end, const char *word) {
    for (; *word != '\0'; ++word, ++i) {
        if (i >= end) return false;
        char c = src[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *word) return false;
    }
    return true;
}

// Where the markup starting at i ends when it holds bars the table must not split at: a nowiki
// section (its content is text) or an HTML tag (its attributes are its own). i when there is none.
uint64_t skip_markup(const table_writer *w, markup_memo *memo, uint64_t i, uint64_t end) {
    const char *src = w->state->src;
    if (src[i] != '<' || i + 1 >= end) return i;
    if (memo->nowiki_closes && starts_with_folded(src, i, end, "<nowiki>")) {
        const void *close = memmem(src + i, end - i, "</nowiki>", 9);
        if (close == nullptr) {
            memo->nowiki_closes = false;
        } else {
            return static_cast<uint64_t>(static_cast<const char *>(close) - src) + 9;
        }
    }
    char c = src[i + 1];
    if (!is_letter(c) && !(c == '/' && i + 2 < end && is_letter(src[i + 2]))) return i;
    if (memo->next_gt <= i) {
        const void *gt = std::memchr(src + i, '>', end - i);
        memo->next_gt =
            gt != nullptr ? static_cast<uint64_t>(static_cast<const char *>(gt) - src) : UINT64_MAX;
    }
    return memo->next_gt < end ? memo->next_gt + 1 : i;
}

// Writes the allowed attributes of the visible bytes of src[from, to) for the tag `name`; a
// nowiki section there gives its content.
int write_attributes(const table_writer *w, const char *name, uint64_t from, uint64_t to) {
    const char *src = w->state->src;
    char text[k_longest_attributes];
    uint64_t n = 0;
    for (uint64_t i = from; i < to && n < k_longest_attributes;) {
        if (!visible(w, i)) {
            ++i;
            continue;
        }
        if (src[i] == '<' && starts_with_folded(src, i, to, "<nowiki>")) {
            i += 8;
            continue;
        }
        if (src[i] == '<' && starts_with_folded(src, i, to, "</nowiki>")) {
            i += 9;
            continue;
        }
        text[n++] = src[i++];
    }
    // Most cells have none: nothing to sanitize.
    if (n != 0) write_wiki_tag_attributes(name, text, n, w->out);
    return !w->out->failed;
}

// "<name" (its attributes and '>' follow) or "</name>", in one append: a table writes a few per
// cell.
constexpr uint64_t k_longest_table_tag = sizeof "caption" - 1;
int write_tag(wt_buf *out, const char *name, bool closing) {
    char tag[k_longest_table_tag + 3];
    uint64_t n = 0;
    tag[n++] = '<';
    if (closing) tag[n++] = '/';
    for (; *name != '\0' && n < sizeof tag - 1; ++name) tag[n++] = *name;
    if (closing) tag[n++] = '>';
    return wt_buf_append(out, tag, n);
}

int write_open_tag(const table_writer *w, const char *name, uint64_t from, uint64_t to) {
    return write_tag(w->out, name, false) && write_attributes(w, name, from, to) &&
           wt_buf_append_char(w->out, '>');
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The content of src[from, to) without the blanks at its ends, as the page's wikitext; what the
// scan removed there is emit_range's (a note's marker stays).
int write_content(table_writer *w, uint64_t from, uint64_t to) {
    const char *src = w->state->src;
    while (from < to && visible(w, from) && is_blank(src[from])) ++from;
    while (to > from && visible(w, to - 1) && is_blank(src[to - 1])) --to;
    return from == to || emit_range(w->state, w->at, from, to, w->base, w->out);
}

int close_cell(table_writer *w, table_level *level) {
    if (level->cell == nullptr) return 1;
    const char *name = level->cell;
    level->cell = nullptr;
    return write_tag(w->out, name, true);
}

int close_row(table_writer *w, table_level *level) {
    if (!level->row_open) return 1;
    level->row_open = false;
    return wt_buf_append_str(w->out, "</tr>");
}

// Where a cell's attributes end: its first bar outside markup, or `to` when there is none or a
// link (or a language conversion) opens before it.
uint64_t attributes_bar(const table_writer *w, uint64_t from, uint64_t to) {
    markup_memo memo = {0, true};
    const char *src = w->state->src;
    // Only these bytes can end the attributes: the rest is skipped a block at a time.
    for (uint64_t i = find_first_of<'<', '[', '-', '|'>(src, from, to); i < to;
         i = find_first_of<'<', '[', '-', '|'>(src, i + 1, to)) {
        if (!visible(w, i)) continue;
        uint64_t past = skip_markup(w, &memo, i, to);
        if (past != i) {
            i = past - 1;
            continue;
        }
        if ((src[i] == '[' || src[i] == '-') && i + 1 < to &&
            src[i + 1] == (src[i] == '[' ? '[' : '{'))
            return to;
        if (src[i] == '|') return i;
    }
    return to;
}

// One cell of src[from, to): its tag after what it closes and the row it may open, then
// "attributes | content". A table that has ended keeps only the content.
int write_cell(table_writer *w, const char *name, uint64_t from, uint64_t to) {
    table_level *level = &w->levels[w->depth - 1];
    if (level->cell != nullptr && !(close_cell(w, level) && wt_buf_append_char(w->out, '\n')))
        return 0;
    uint64_t bar = attributes_bar(w, from, to);
    uint64_t content = bar < to ? bar + 1 : from;
    if (level->ended) {
        level->cell = nullptr;
        return write_content(w, content, to);
    }
    bool caption = name[0] == 'c';
    if (caption && level->row_open && !(close_row(w, level) && wt_buf_append_char(w->out, '\n')))
        return 0;
    if (!caption && !level->row_open) {
        page_slice row = level->row_attributes;
        level->row_attributes = {0, 0};
        if (!write_open_tag(w, "tr", row.offset, row.offset + row.length) ||
            !wt_buf_append_char(w->out, '\n'))
            return 0;
        level->row_open = true;
        level->had_row = true;
    }
    level->cell = name;
    return write_open_tag(w, name, from, bar < to ? bar : from) && write_content(w, content, to);
}

// A line of cells from `from` (past its marker) to the line's end, split at "||", and at "!!" on a
// header line, outside links and markup.
int write_cells_line(table_writer *w, const char *name, uint64_t from, uint64_t line_end) {
    const char *src = w->state->src;
    bool header = name[1] == 'h';
    uint64_t cell = from;
    int links = 0;
    markup_memo memo = {0, true};
    // Only markup, brackets and the cell separators matter: the rest is skipped a block at a time.
    for (uint64_t i = find_first_of<'<', '[', ']', '|', '!'>(src, from, line_end); i < line_end;
         i = find_first_of<'<', '[', ']', '|', '!'>(src, i + 1, line_end)) {
        if (!visible(w, i)) continue;
        uint64_t past = skip_markup(w, &memo, i, line_end);
        if (past != i) {
            i = past - 1;
            continue;
        }
        char c = src[i];
        bool pair = i + 1 < line_end && src[i + 1] == c && visible(w, i + 1);
        if (c == '[' && pair) {
            ++links;
            ++i;
        } else if (c == ']' && pair) {
            if (links > 0) --links;
            ++i;
        } else if (pair && links == 0 && (c == '|' || (c == '!' && header))) {
            if (!write_cell(w, name, cell, i)) return 0;
            cell = i + 2;
            ++i;
        }
    }
    return write_cell(w, name, cell, line_end);
}

// Ends a table's tags: its cell, its row, an empty cell when it had no row, </table>.
int end_tags(table_writer *w, table_level *level) {
    if (!close_cell(w, level) || !close_row(w, level)) return 0;
    if (!level->had_row && !wt_buf_append_str(w->out, "<tr><td></td></tr>")) return 0;
    return wt_buf_append_str(w->out, "</table>");
}

int close_definition_lists(table_writer *w, const table_level *level) {
    for (uint64_t k = 0; k < level->indentation; ++k)
        if (!wt_buf_append_str(w->out, "</dd></dl>")) return 0;
    return 1;
}

// Closes the innermost table, with src[rest, rest_end), what follows its "|}" on the line: inside
// the definition lists an indented table stands in, else a line of its own. What it fostered goes
// before it.
int close_level(table_writer *w, uint64_t rest, uint64_t rest_end) {
    table_level *level = &w->levels[w->depth - 1];
    if (!level->ended && !end_tags(w, level)) return 0;
    wt_buf *outer = w->depth >= 2 ? &w->levels[w->depth - 2].body : w->page;
    int ok = !level->body.failed && !level->fostered.failed &&
             wt_buf_append(outer, level->fostered.data, level->fostered.length) &&
             wt_buf_append(outer, level->body.data, level->body.length);
    wt_buf_free(&level->fostered);
    wt_buf_free(&level->body);
    --w->depth;
    w->out = outer;
    if (!ok) return 0;
    uint64_t mark = outer->length;
    bool own_line = level->indentation == 0 || level->ended;
    if (own_line && !wt_buf_append_char(outer, '\n')) return 0;
    if (!write_content(w, rest, rest_end)) return 0;
    if (own_line && outer->length == mark + 1) wt_buf_truncate(outer, mark);
    return level->ended || close_definition_lists(w, level);
}

// The table whose "{|" stands on the line [line_start, line_end) at p, as the scan matched it.
// Opened in a table outside any cell, it ends that table, as HTML does.
int open_level(table_writer *w, const replacement &table, uint64_t line_start, uint64_t p,
               uint64_t line_end) {
    if (w->depth == k_deepest_table) return 0;  // the scan drops deeper tables
    if (w->depth != 0) {
        table_level *outer = &w->levels[w->depth - 1];
        if (!outer->ended && outer->cell == nullptr && !outer->raw_cell) {
            outer->ended = true;
            if (!close_row(w, outer) || !wt_buf_append_str(w->out, "</table>") ||
                !close_definition_lists(w, outer) || !wt_buf_append_char(w->out, '\n'))
                return 0;
        }
    }
    table_level *level = &w->levels[w->depth++];
    *level = {};
    level->end = table.end;
    level->loose_text = UINT64_MAX;
    const char *src = w->state->src;
    for (uint64_t i = line_start; i < p; ++i)
        if (visible(w, i) && src[i] == ':') ++level->indentation;
    for (uint64_t k = 0; k < level->indentation; ++k)
        if (!wt_buf_append_str(w->out, "<dl><dd>")) return 0;
    w->out = &level->body;
    uint64_t after = next_visible(w, p + 1, line_end) + 1;
    return write_open_tag(w, "table", after, line_end);
}

// Whether the visible text at p starts with a table's own tag (a row, a cell, a section), which
// HTML keeps in the table.
bool is_table_tag(const table_writer *w, uint64_t p, uint64_t end) {
    const char *src = w->state->src;
    if (p >= end || src[p] != '<') return false;
    uint64_t name = p + 1 < end && src[p + 1] == '/' ? p + 2 : p + 1;
    static constexpr const char *k_names[] = {"tr",    "td",      "th",       "tbody", "thead",
                                              "tfoot", "caption", "colgroup", "col",   "table"};
    for (const char *n : k_names) {
        uint64_t length = std::strlen(n);
        if (starts_with_folded(src, name, end, n) &&
            (name + length >= end || !is_letter(src[name + length])))
            return true;
    }
    return false;
}

// Whether the visible text at p starts a block of its own: a list item or a block-level tag.
bool starts_block(const table_writer *w, uint64_t p, uint64_t end) {
    const char *src = w->state->src;
    if (p >= end) return false;
    char c = src[p];
    if (c == '*' || c == '#' || c == ';' || c == ':') return true;
    if (c != '<' || p + 1 >= end) return false;
    static constexpr const char *k_blocks[] = {"div", "p",          "ul",     "ol",  "dl",
                                               "h1",  "h2",         "h3",     "h4",  "h5",
                                               "h6",  "blockquote", "center", "pre", "hr"};
    for (const char *n : k_blocks) {
        uint64_t length = std::strlen(n);
        if (starts_with_folded(src, p + 1, end, n) &&
            (p + 1 + length >= end || !is_letter(src[p + 1 + length])))
            return true;
    }
    return false;
}

// A line of the table that is no row, cell or table line, at [line_start, line_end) with its
// first visible non-blank byte at p. A block outside any cell goes before the table, as HTML
// moves it, and so do the lines after it up to the next row or cell; the rest stays in place,
// where text stands outside paragraphs (and HTML moves it).
int write_other_line(table_writer *w, uint64_t line_start, uint64_t p, uint64_t line_end,
                     bool feed) {
    table_level *level = w->depth != 0 ? &w->levels[w->depth - 1] : nullptr;
    if (level != nullptr && is_table_tag(w, p, line_end)) {
        level->raw_cell = true;
        level->loose_text = UINT64_MAX;
    }
    bool outside_cells = level != nullptr && !level->ended && level->cell == nullptr &&
                         !level->raw_cell && p < line_end;
    if (outside_cells && !level->fostering && starts_block(w, p, line_end)) {
        level->fostering = true;
        // The text before the block, since the last cell, goes with it, in its order, and in a
        // paragraph of its own: not the one before the table.
        uint64_t from = level->loose_text;
        if (from != UINT64_MAX) {
            wt_buf *body = &level->body;
            if (from < body->length && body->data[from] == '\n') ++from;
            if ((level->fostered.length == 0 && !wt_buf_append_char(&level->fostered, '\n')) ||
                !wt_buf_append(&level->fostered, body->data + from, body->length - from) ||
                !wt_buf_append_char(&level->fostered, '\n'))
                return 0;
            wt_buf_truncate(body, level->loose_text);
            level->loose_text = UINT64_MAX;
        }
    }
    if (outside_cells && level->fostering)
        return emit_range(w->state, w->at, line_start, line_end, w->base, &level->fostered) &&
               wt_buf_append_char(&level->fostered, '\n');
    if (outside_cells && level->loose_text == UINT64_MAX) level->loose_text = w->out->length;
    return (!feed || wt_buf_append_char(w->out, '\n')) &&
           emit_range(w->state, w->at, line_start, line_end, w->base, w->out);
}

int write_table(table_writer *w, const replacement &table) {
    page_state *state = w->state;
    const char *src = state->src;
    uint64_t first_line_end = visible_line_end(w, table.start, table.end);
    uint64_t line_end = table.start;
    for (uint64_t line_start = table.start; line_start < table.end; line_start = line_end + 1) {
        line_end = visible_line_end(w, line_start, table.end);
        bool feed = line_start != table.start;
        uint64_t p = next_visible(w, line_start, line_end);
        while (p < line_end && (is_blank(src[p]) || src[p] == ':'))
            p = next_visible(w, p + 1, line_end);
        char c0 = p < line_end ? src[p] : '\n';
        uint64_t q = next_visible(w, p + 1, line_end);
        char c1 = q < line_end ? src[q] : '\n';
        // A table the scan matched opens on this line.
        while (w->nested < state->tables.size() && state->tables[w->nested].start < line_start)
            ++w->nested;
        if (c0 == '{' && c1 == '|' && w->nested < state->tables.size() &&
            state->tables[w->nested].start < line_end) {
            if ((feed && !wt_buf_append_char(w->out, '\n')) ||
                !open_level(w, state->tables[w->nested], line_start, p, line_end))
                return 0;
            ++w->nested;
            continue;
        }
        // Indentation is only the table's own.
        p = next_visible(w, line_start, line_end);
        while (p < line_end && is_blank(src[p])) p = next_visible(w, p + 1, line_end);
        c0 = p < line_end ? src[p] : '\n';
        q = next_visible(w, p + 1, line_end);
        c1 = q < line_end ? src[q] : '\n';
        table_level *level = w->depth != 0 ? &w->levels[w->depth - 1] : nullptr;
        bool structure =
            level != nullptr && (c0 == '!' || (c0 == '|' && (c1 != '}' || level->end <= line_end)));
        if (!structure) {
            if (!write_other_line(w, line_start, p, line_end, feed)) return 0;
            continue;
        }
        level->raw_cell = false;
        // A row line that closes nothing writes nothing, not even a line: content outside cells
        // runs on over it, up to a cell.
        bool row_only = c0 == '|' && c1 == '-' &&
                        (level->ended || (level->cell == nullptr && !level->row_open));
        if (feed && !row_only && !wt_buf_append_char(w->out, '\n')) return 0;
        if (!row_only) {
            level->fostering = false;
            level->loose_text = UINT64_MAX;
        }
        if (c0 == '|' && c1 == '}') {
            if (!close_level(w, q + 1, line_end)) return 0;
        } else if (c0 == '|' && c1 == '-') {
            if (!level->ended && !(close_cell(w, level) && close_row(w, level))) return 0;
            uint64_t after = q + 1;
            while (after < line_end && src[after] == '-') ++after;
            level->row_attributes = {after, line_end - after};
            level->had_row = true;
        } else if (c0 == '|' && c1 == '+') {
            if (!write_cells_line(w, "caption", q + 1, line_end)) return 0;
        } else if (!write_cells_line(w, c0 == '!' ? "th" : "td", p + 1, line_end)) {
            return 0;
        }
    }
    // Tables never closed end with the page; a page that is nothing but "{|" and what the
    // attributes drop shows nothing.
    static constexpr char k_bare[] = "<table>";
    const table_level &first = w->levels[0];
    if (w->page->length == 0 && table.end == state->length && table.end == first_line_end &&
        w->depth == 1 && first.indentation == 0 && first.fostered.length == 0 &&
        first.body.length == sizeof k_bare - 1 &&
        std::memcmp(first.body.data, k_bare, sizeof k_bare - 1) == 0)
        return 1;
    while (w->depth != 0)
        if (!wt_buf_append_char(w->out, '\n') || !close_level(w, 0, 0)) return 0;
    return 1;
}

}  // namespace

int emit_table(page_state *state, emit_cursors *at, const replacement &table, uint8_t base,
               wt_buf *out) {
    table_writer w = {};
    w.state = state;
    w.at = at;
    w.base = base;
    w.out = out;
    w.page = out;
    w.nested = static_cast<uint64_t>(&table - &state->tables[0]);
    int ok = write_table(&w, table);
    for (uint64_t k = 0; k < w.depth; ++k) {
        wt_buf_free(&w.levels[k].body);
        wt_buf_free(&w.levels[k].fostered);
    }
    return ok && !out->failed;
}
