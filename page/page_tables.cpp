// page_tables.cpp - tables: matched during the scan (line-based, nested, each one's extent
// recorded), then a table's lines as <table>, <caption>, <tr>, <th> and <td>. Its lines are read
// once, skipping what the scan removed and the tables nested in it (their own call renders them,
// from inside the cell that holds them), and each cell's content goes through the core.
#include "page_tables.h"

#include "page_limits.h"

#include "wt_page_contract.h"

namespace {

// The attributes a table keeps, per element.
enum attribute_set : uint8_t { k_class = 1, k_spans = 2 };

enum class cell_kind : uint8_t { none, data, header, caption };

struct table_builder {
    page_state *state;
    emit_cursors *at;
    uint8_t base;
    wt_buf *out;
    uint64_t nested;  // cursor into state->tables, past this table's own entry
    bool row_open;
    page_slice row_attributes;  // the pending row's "|-" attributes, written with its first cell
    cell_kind cell;             // the open cell
    uint64_t cell_start;        // its content's start
};

bool visible(const table_builder *b, uint64_t i) { return b->state->removed[i] == b->base; }

// The first visible byte at or after i, or end.
uint64_t next_visible(const table_builder *b, uint64_t i, uint64_t end) {
    while (i < end && !visible(b, i)) ++i;
    return i;
}

// The visible line feed that ends the line holding i, or end.
uint64_t visible_line_end(const table_builder *b, uint64_t i, uint64_t end) {
    const char *src = b->state->src;
    for (i = next_visible(b, i, end); i < end; i = next_visible(b, i + 1, end))
        if (src[i] == '\n') return i;
    return end;
}

bool is_class_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ' ';
}

// Writes the allowed attributes of src[from, to) (visible bytes only): class with plain words,
// colspan and rowspan as capped digits. Everything else is dropped.
int append_attributes(const table_builder *b, uint64_t from, uint64_t to, uint8_t allowed,
                      wt_buf *out) {
    char text[k_longest_attributes];
    uint64_t n = 0;
    for (uint64_t i = from; i < to && n < k_longest_attributes; ++i)
        if (visible(b, i)) text[n++] = b->state->src[i];
    for (uint64_t i = 0; i < n;) {
        while (i < n && !((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
            ++i;
        uint64_t name = i;
        while (i < n && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z') ||
                         text[i] == '-'))
            ++i;
        uint64_t name_length = i - name;
        while (i < n && text[i] == ' ') ++i;
        if (i >= n || text[i] != '=') continue;
        ++i;
        while (i < n && text[i] == ' ') ++i;
        uint64_t value = i;
        if (i < n && (text[i] == '"' || text[i] == '\'')) {
            char quote = text[i++];
            value = i;
            while (i < n && text[i] != quote) ++i;
        } else {
            while (i < n && text[i] != ' ' && text[i] != '\t') ++i;
        }
        const char *v = text + value;
        uint64_t v_length = i - value;
        if (i < n) ++i;  // past the closing quote
        trim_both(&v, &v_length);
        if ((allowed & k_class) != 0 && equals_word(text + name, name_length, "class")) {
            bool plain = v_length != 0;
            for (uint64_t k = 0; k < v_length && plain; ++k) plain = is_class_byte(v[k]);
            if (plain && !(wt_buf_append_str(out, " class=\"") && wt_buf_append(out, v, v_length) &&
                           wt_buf_append_char(out, '"')))
                return 0;
            continue;
        }
        bool colspan = equals_word(text + name, name_length, "colspan");
        if ((allowed & k_spans) == 0 ||
            !(colspan || equals_word(text + name, name_length, "rowspan")))
            continue;
        uint64_t number = 0;
        bool digits = v_length != 0 && v_length <= 9;
        for (uint64_t k = 0; k < v_length && digits; ++k) {
            digits = v[k] >= '0' && v[k] <= '9';
            number = number * 10 + static_cast<uint64_t>(v[k] - '0');
        }
        uint64_t cap = colspan ? k_widest_colspan : k_tallest_rowspan;
        if (!digits || number == 0) continue;
        if (number > cap) number = cap;
        if (!(wt_buf_append_str(out, colspan ? " colspan=\"" : " rowspan=\"") &&
              wt_buf_append_uint(out, number) && wt_buf_append_char(out, '"')))
            return 0;
    }
    return 1;
}

const char *cell_name(cell_kind kind) {
    return kind == cell_kind::header ? "th" : kind == cell_kind::caption ? "caption" : "td";
}

// Ends the open cell: its content runs from where it started to `end`.
int close_cell(table_builder *b, uint64_t end) {
    if (b->cell == cell_kind::none) return 1;
    const char *name = cell_name(b->cell);
    b->cell = cell_kind::none;
    return render_range_html(b->state, b->at, b->cell_start, end, b->base, b->out) &&
           wt_buf_append_str(b->out, "</") && wt_buf_append_str(b->out, name) &&
           wt_buf_append_char(b->out, '>');
}

int close_row(table_builder *b) {
    if (!b->row_open) return 1;
    b->row_open = false;
    return wt_buf_append_str(b->out, "</tr>\n");
}

// Opens a cell at src[from, to), its "attributes | content" split at the first single bar that
// no link holds; a cell whose part before the bar holds a link has no attributes.
int open_cell(table_builder *b, cell_kind kind, uint64_t from, uint64_t to) {
    const char *src = b->state->src;
    uint64_t bar = to;
    for (uint64_t i = next_visible(b, from, to); i < to; i = next_visible(b, i + 1, to)) {
        if (src[i] == '[' && i + 1 < to && src[i + 1] == '[') break;
        if (src[i] == '|') {
            bar = i;
            break;
        }
    }
    if (kind != cell_kind::caption && !b->row_open) {
        b->row_open = true;
        if (!wt_buf_append_str(b->out, "<tr") ||
            !append_attributes(b, b->row_attributes.offset,
                               b->row_attributes.offset + b->row_attributes.length, k_class,
                               b->out) ||
            !wt_buf_append_char(b->out, '>'))
            return 0;
        b->row_attributes = {0, 0};
    }
    const char *name = cell_name(kind);
    if (!wt_buf_append_char(b->out, '<') || !wt_buf_append_str(b->out, name)) return 0;
    if (bar < to && kind != cell_kind::caption &&
        !append_attributes(b, from, bar, k_class | k_spans, b->out))
        return 0;
    b->cell = kind;
    b->cell_start = bar < to ? bar + 1 : from;
    return wt_buf_append_char(b->out, '>');
}

// A line of cells from `from` (past the line's '|' or '!') to the line's end: split at "||", and
// at "!!" on a header line, outside links. The last cell stays open: the lines after it that
// start no cell of their own belong to it.
int cells_line(table_builder *b, cell_kind kind, uint64_t from, uint64_t line_end) {
    const char *src = b->state->src;
    uint64_t cell = from;
    int links = 0;
    for (uint64_t i = next_visible(b, from, line_end); i < line_end;
         i = next_visible(b, i + 1, line_end)) {
        char c = src[i];
        bool pair = i + 1 < line_end && src[i + 1] == c && visible(b, i + 1);
        if (c == '[' && pair) {
            ++links;
            ++i;
        } else if (c == ']' && pair) {
            if (links > 0) --links;
            ++i;
        } else if (pair && links == 0 && (c == '|' || (c == '!' && kind == cell_kind::header))) {
            if (!open_cell(b, kind, cell, i) || !close_cell(b, i)) return 0;
            cell = i + 2;
            ++i;
        }
    }
    return open_cell(b, kind, cell, line_end);
}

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

int append_table_html(page_state *state, emit_cursors *at, const replacement &table, wt_buf *out) {
    const char *src = state->src;
    uint64_t end = table.end;
    table_builder b = {};
    b.state = state;
    b.at = at;
    b.base = state->removed[table.start];
    b.out = out;
    b.nested = static_cast<uint64_t>(&table - &state->tables[0]) + 1;
    // "{|" and the table's attributes.
    uint64_t i = next_visible(&b, table.start, end);
    while (i < end && src[i] != '{') i = next_visible(&b, i + 1, end);
    uint64_t line_end = visible_line_end(&b, i, end);
    if (!wt_buf_append_str(out, "<table") ||
        !append_attributes(&b, i + 2, line_end, k_class, out) || !wt_buf_append_str(out, ">\n"))
        return 0;
    uint64_t content_end = line_end;  // where the open cell's content ends so far
    for (i = line_end + 1; i < end; i = line_end + 1) {
        uint64_t line_start = i;
        // A nested table is content of the open cell; its own call reads its lines.
        while (b.nested < state->tables.size() && state->tables[b.nested].start < line_start)
            ++b.nested;
        if (b.nested < state->tables.size() && state->tables[b.nested].start == line_start) {
            uint64_t nested_end = state->tables[b.nested].end;
            line_end = visible_line_end(&b, nested_end < end ? nested_end : end, end);
            if (b.cell == cell_kind::none &&
                !open_cell(&b, cell_kind::data, line_start, line_start))
                return 0;
            content_end = line_end;
            continue;
        }
        line_end = visible_line_end(&b, line_start, end);
        uint64_t p = next_visible(&b, line_start, line_end);
        while (p < line_end && (src[p] == ' ' || src[p] == '\t'))
            p = next_visible(&b, p + 1, line_end);
        char c0 = p < line_end ? src[p] : '\n';
        uint64_t q = next_visible(&b, p + 1, line_end);
        char c1 = q < line_end ? src[q] : '\n';
        if (c0 == '|' && c1 == '}') {
            // The table's last line; one the scan did not match (inside nowiki) ends a cell only.
            if (!close_cell(&b, content_end)) return 0;
        } else if (c0 == '|' && (c1 == '-' || c1 == '+')) {
            if (!close_cell(&b, content_end)) return 0;
            uint64_t after = q + 1;
            if (c1 == '-') {
                if (!close_row(&b)) return 0;
                while (after < line_end && src[after] == '-') ++after;
                b.row_attributes = {after, line_end - after};
            } else if (!close_row(&b) || !open_cell(&b, cell_kind::caption, after, line_end)) {
                return 0;
            }
        } else if (c0 == '|' || c0 == '!') {
            if (!close_cell(&b, content_end) ||
                !cells_line(&b, c0 == '!' ? cell_kind::header : cell_kind::data, p + 1, line_end))
                return 0;
        } else if (b.cell == cell_kind::none && p < line_end) {
            // Text before any cell: kept, in a cell of its own.
            if (!open_cell(&b, cell_kind::data, line_start, line_start)) return 0;
            b.cell_start = line_start;
        }
        content_end = line_end;
    }
    return close_cell(&b, content_end) && close_row(&b) && wt_buf_append_str(out, "</table>");
}
