// wt_html_tags.cpp - the wiki's allow-list of HTML tags and attributes.
//
// A tag is read as the wiki's sanitizer reads it: a name, attributes up to the '>' (never past a
// '<'), an optional "/>". Attributes outside the tag's list are dropped, not the tag. Elements that
// only make sense inside another (cells in a row, items in a list) need that parent innermost in
// the scope, so nothing the scope opened can reach outside it.
#include "wt_html_tags.h"

#include <array>

#include "wt_entities.h"

namespace {

enum tag_flags : uint8_t {
    tag_plain = 0,
    tag_void = 1,  // never has content or a closing tag: written as <x />
    tag_block = 2,
};

// Attribute sets, one bit each; the common set is allowed on every tag.
enum attribute : uint8_t {
    attr_class,
    attr_id,
    attr_style,
    attr_title,
    attr_lang,
    attr_dir,
    attr_role,
    attr_cite,
    attr_datetime,
    attr_type,
    attr_start,
    attr_reversed,
    attr_value,
    attr_align,
    attr_valign,
    attr_width,
    attr_height,
    attr_border,
    attr_cellspacing,
    attr_cellpadding,
    attr_frame,
    attr_rules,
    attr_summary,
    attr_bgcolor,
    attr_rowspan,
    attr_colspan,
    attr_nowrap,
    attr_scope,
    attr_headers,
    attr_abbr,
    attr_axis,
    attr_size,
    attr_color,
    attr_face,
    attr_clear,
    attr_noshade,
    attr_count
};

constexpr literal k_attribute_names[attr_count] = {
    WT_LITERAL("class"),       WT_LITERAL("id"),          WT_LITERAL("style"),
    WT_LITERAL("title"),       WT_LITERAL("lang"),        WT_LITERAL("dir"),
    WT_LITERAL("role"),        WT_LITERAL("cite"),        WT_LITERAL("datetime"),
    WT_LITERAL("type"),        WT_LITERAL("start"),       WT_LITERAL("reversed"),
    WT_LITERAL("value"),       WT_LITERAL("align"),       WT_LITERAL("valign"),
    WT_LITERAL("width"),       WT_LITERAL("height"),      WT_LITERAL("border"),
    WT_LITERAL("cellspacing"), WT_LITERAL("cellpadding"), WT_LITERAL("frame"),
    WT_LITERAL("rules"),       WT_LITERAL("summary"),     WT_LITERAL("bgcolor"),
    WT_LITERAL("rowspan"),     WT_LITERAL("colspan"),     WT_LITERAL("nowrap"),
    WT_LITERAL("scope"),       WT_LITERAL("headers"),     WT_LITERAL("abbr"),
    WT_LITERAL("axis"),        WT_LITERAL("size"),        WT_LITERAL("color"),
    WT_LITERAL("face"),        WT_LITERAL("clear"),       WT_LITERAL("noshade"),
};

constexpr uint64_t bit(attribute a) { return uint64_t{1} << a; }

constexpr uint64_t k_common = bit(attr_class) | bit(attr_id) | bit(attr_style) | bit(attr_title) |
                              bit(attr_lang) | bit(attr_dir) | bit(attr_role);
constexpr uint64_t k_cell = bit(attr_abbr) | bit(attr_axis) | bit(attr_headers) | bit(attr_scope) |
                            bit(attr_rowspan) | bit(attr_colspan) | bit(attr_nowrap) |
                            bit(attr_width) | bit(attr_height) | bit(attr_bgcolor) |
                            bit(attr_align) | bit(attr_valign);

// The element a tag needs innermost in its scope, by row, or none.
enum class parent : uint8_t { none, table, row, list, definitions };

struct wiki_tag {
    literal name;
    uint8_t flags;
    uint64_t attributes;  // beside the common ones
    parent needs;
};

constexpr wiki_tag k_wiki_tags[] = {
    {WT_LITERAL("abbr"), tag_plain, 0, parent::none},
    {WT_LITERAL("b"), tag_plain, 0, parent::none},
    {WT_LITERAL("bdi"), tag_plain, 0, parent::none},
    {WT_LITERAL("bdo"), tag_plain, 0, parent::none},
    {WT_LITERAL("big"), tag_plain, 0, parent::none},
    {WT_LITERAL("blockquote"), tag_block, bit(attr_cite), parent::none},
    {WT_LITERAL("br"), tag_void, bit(attr_clear), parent::none},
    {WT_LITERAL("caption"), tag_block, bit(attr_align), parent::table},
    {WT_LITERAL("center"), tag_block, 0, parent::none},
    {WT_LITERAL("cite"), tag_plain, 0, parent::none},
    {WT_LITERAL("code"), tag_plain, 0, parent::none},
    {WT_LITERAL("data"), tag_plain, bit(attr_value), parent::none},
    {WT_LITERAL("dd"), tag_block, 0, parent::definitions},
    {WT_LITERAL("del"), tag_plain, bit(attr_cite) | bit(attr_datetime), parent::none},
    {WT_LITERAL("dfn"), tag_plain, 0, parent::none},
    {WT_LITERAL("div"), tag_block, bit(attr_align), parent::none},
    {WT_LITERAL("dl"), tag_block, 0, parent::none},
    {WT_LITERAL("dt"), tag_block, 0, parent::definitions},
    {WT_LITERAL("em"), tag_plain, 0, parent::none},
    {WT_LITERAL("font"), tag_plain, bit(attr_size) | bit(attr_color) | bit(attr_face),
     parent::none},
    {WT_LITERAL("h1"), tag_block, bit(attr_align), parent::none},
    {WT_LITERAL("h2"), tag_block, bit(attr_align), parent::none},
    {WT_LITERAL("h3"), tag_block, bit(attr_align), parent::none},
    {WT_LITERAL("h4"), tag_block, bit(attr_align), parent::none},
    {WT_LITERAL("h5"), tag_block, bit(attr_align), parent::none},
    {WT_LITERAL("h6"), tag_block, bit(attr_align), parent::none},
    {WT_LITERAL("hr"), tag_void | tag_block,
     bit(attr_width) | bit(attr_size) | bit(attr_noshade) | bit(attr_align), parent::none},
    {WT_LITERAL("i"), tag_plain, 0, parent::none},
    {WT_LITERAL("ins"), tag_plain, bit(attr_cite) | bit(attr_datetime), parent::none},
    {WT_LITERAL("kbd"), tag_plain, 0, parent::none},
    {WT_LITERAL("li"), tag_block, bit(attr_type) | bit(attr_value), parent::list},
    {WT_LITERAL("mark"), tag_plain, 0, parent::none},
    {WT_LITERAL("ol"), tag_block, bit(attr_type) | bit(attr_start) | bit(attr_reversed),
     parent::none},
    {WT_LITERAL("p"), tag_block, bit(attr_align), parent::none},
    {WT_LITERAL("pre"), tag_block, bit(attr_width), parent::none},
    {WT_LITERAL("q"), tag_plain, bit(attr_cite), parent::none},
    {WT_LITERAL("rb"), tag_plain, 0, parent::none},
    {WT_LITERAL("rp"), tag_plain, 0, parent::none},
    {WT_LITERAL("rt"), tag_plain, 0, parent::none},
    {WT_LITERAL("rtc"), tag_plain, 0, parent::none},
    {WT_LITERAL("ruby"), tag_plain, 0, parent::none},
    {WT_LITERAL("s"), tag_plain, 0, parent::none},
    {WT_LITERAL("samp"), tag_plain, 0, parent::none},
    {WT_LITERAL("small"), tag_plain, 0, parent::none},
    {WT_LITERAL("span"), tag_plain, 0, parent::none},
    {WT_LITERAL("strike"), tag_plain, 0, parent::none},
    {WT_LITERAL("strong"), tag_plain, 0, parent::none},
    {WT_LITERAL("sub"), tag_plain, 0, parent::none},
    {WT_LITERAL("sup"), tag_plain, 0, parent::none},
    {WT_LITERAL("table"), tag_block,
     bit(attr_summary) | bit(attr_width) | bit(attr_border) | bit(attr_frame) | bit(attr_rules) |
         bit(attr_cellspacing) | bit(attr_cellpadding) | bit(attr_align) | bit(attr_bgcolor),
     parent::none},
    {WT_LITERAL("td"), tag_block, k_cell, parent::row},
    {WT_LITERAL("th"), tag_block, k_cell, parent::row},
    {WT_LITERAL("time"), tag_plain, bit(attr_datetime), parent::none},
    {WT_LITERAL("tr"), tag_block, bit(attr_bgcolor) | bit(attr_align) | bit(attr_valign),
     parent::table},
    {WT_LITERAL("tt"), tag_plain, 0, parent::none},
    {WT_LITERAL("u"), tag_plain, 0, parent::none},
    {WT_LITERAL("ul"), tag_block, bit(attr_type), parent::none},
    {WT_LITERAL("var"), tag_plain, 0, parent::none},
    {WT_LITERAL("wbr"), tag_void, 0, parent::none},
};
constexpr uint64_t k_wiki_tag_count = std::size(k_wiki_tags);
static_assert(k_wiki_tag_base + k_wiki_tag_count <= 255, "a scope entry is one byte");

constexpr uint64_t k_longest_tag_name = 10;  // "blockquote"

constexpr int row_of(const char *name) {
    for (uint64_t row = 0; row < k_wiki_tag_count; ++row) {
        const literal &n = k_wiki_tags[row].name;
        uint64_t k = 0;
        while (k < n.length && name[k] == n.text[k]) ++k;
        if (k == n.length && name[k] == '\0') return static_cast<int>(row);
    }
    return -1;
}

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool is_tag_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The row named by p[0, n) in any case, or -1.
int find_wiki_tag(const char *p, uint64_t n) {
    if (n == 0 || n > k_longest_tag_name) return -1;
    for (uint64_t row = 0; row < k_wiki_tag_count; ++row) {
        const literal &name = k_wiki_tags[row].name;
        if (name.length != n) continue;
        uint64_t k = 0;
        while (k < n && lower(p[k]) == name.text[k]) ++k;
        if (k == n) return static_cast<int>(row);
    }
    return -1;
}

int find_attribute(const char *p, uint64_t n) {
    for (int a = 0; a < attr_count; ++a) {
        const literal &name = k_attribute_names[a];
        if (name.length != n) continue;
        uint64_t k = 0;
        while (k < n && lower(p[k]) == name.text[k]) ++k;
        if (k == n) return a;
    }
    return -1;
}

uint8_t entry_of(const char *name) { return static_cast<uint8_t>(k_wiki_tag_base + row_of(name)); }

// Whether the entry is an element HTML closes by itself when the tag needing `needs` opens: an
// item before the next item, a cell before the next cell or row, a row before the next row.
bool closes_for(uint8_t entry, parent needs) {
    switch (needs) {
        case parent::list: return entry == entry_of("li");
        case parent::definitions: return entry == entry_of("dt") || entry == entry_of("dd");
        case parent::row: return entry == entry_of("td") || entry == entry_of("th");
        case parent::table:
            return entry == entry_of("tr") || entry == entry_of("td") || entry == entry_of("th");
        case parent::none: break;
    }
    return false;
}

void close_innermost(tag_scope *scope, wt_buf *out) {
    write_wiki_closing_tag(scope->open[--scope->depth], out);
}

bool parent_is_open(const tag_scope *scope, parent needs) {
    if (needs == parent::none) return true;
    if (scope->depth == 0 || scope->open[scope->depth - 1] < k_wiki_tag_base) return false;
    int inner = scope->open[scope->depth - 1] - k_wiki_tag_base;
    switch (needs) {
        case parent::table: return inner == row_of("table");
        case parent::row: return inner == row_of("tr");
        case parent::list: return inner == row_of("ul") || inner == row_of("ol");
        case parent::definitions: return inner == row_of("dl");
        case parent::none: break;
    }
    return true;
}

struct value_slice {
    uint64_t start;
    uint64_t end;
    bool present;
};

// An attribute value as the wiki writes it: character references read as in text, the rest
// escaped; an id's blanks become underscores.
void write_value(const char *v, uint64_t n, bool is_id, wt_buf *out) {
    uint64_t from = 0;
    if (is_id) {
        while (from < n && is_tag_space(v[from])) ++from;
        while (n > from && is_tag_space(v[n - 1])) --n;
    }
    for (uint64_t i = from; i < n;) {
        char c = v[i];
        if (c == '&') {
            i += render_wiki_character_reference(v + i, n - i, out);
            continue;
        }
        if (is_id && is_tag_space(c))
            wt_buf_append_char(out, '_');
        else if (c == '"' || c == '<' || c == '>')
            wt_buf_append_html_escaped(out, &c, 1);
        else
            wt_buf_append_char(out, is_tag_space(c) ? ' ' : c);
        ++i;
    }
}

// A style value is judged as it will be written: one that escaping would change (a quote or an
// angle bracket in a bare or other-quoted value) is refused with the rest.
bool style_is_written_as_checked(const char *v, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i)
        if (v[i] == '"' || v[i] == '<' || v[i] == '>') return false;
    return style_value_is_safe(v, n) != 0;
}

// Reads the attributes of a[0, n) (the text between the name and the '>'), keeping the last value
// of each allowed name, and writes the kept ones.
void write_attributes(const char *a, uint64_t n, uint64_t allowed, wt_buf *out) {
    std::array<value_slice, attr_count> kept{};
    uint64_t i = 0;
    while (i < n) {
        while (i < n && (is_tag_space(a[i]) || a[i] == '/')) ++i;
        uint64_t name_start = i;
        while (i < n && !is_tag_space(a[i]) && a[i] != '/' && a[i] != '=') ++i;
        if (i == name_start) {
            ++i;  // a stray '=': skipped
            continue;
        }
        int attr = find_attribute(a + name_start, i - name_start);
        uint64_t after_name = i;
        while (i < n && is_tag_space(a[i])) ++i;
        value_slice value = {0, 0, true};
        if (i < n && a[i] == '=') {
            ++i;
            while (i < n && is_tag_space(a[i])) ++i;
            if (i < n && (a[i] == '"' || a[i] == '\'')) {
                char quote = a[i];
                uint64_t close = i + 1;
                while (close < n && a[close] != quote) ++close;
                if (close < n) {
                    value = {i + 1, close, true};
                    i = close + 1;
                } else {
                    value = {i + 1, n, true};  // unclosed: the rest is the value
                    i = n;
                }
            } else {
                uint64_t start = i;
                while (i < n && !is_tag_space(a[i])) ++i;
                value = {start, i, true};
            }
        } else {
            i = after_name;  // a name alone: an empty value
            value = {after_name, after_name, true};
        }
        if (attr < 0 || ((k_common | allowed) & bit(static_cast<attribute>(attr))) == 0) continue;
        if (attr == attr_style &&
            !style_is_written_as_checked(a + value.start, value.end - value.start))
            continue;
        kept[static_cast<size_t>(attr)] = value;
    }
    for (int attr = 0; attr < attr_count; ++attr) {
        const value_slice &value = kept[static_cast<size_t>(attr)];
        if (!value.present) continue;
        const literal &name = k_attribute_names[attr];
        wt_buf_append_char(out, ' ');
        wt_buf_append(out, name.text, name.length);
        wt_buf_append(out, "=\"", 2);
        write_value(a + value.start, value.end - value.start, attr == attr_id, out);
        wt_buf_append_char(out, '"');
    }
}

void write_open(const wiki_tag &tag, const char *attributes, uint64_t n, wt_buf *out) {
    wt_buf_append_char(out, '<');
    wt_buf_append(out, tag.name.text, tag.name.length);
    write_attributes(attributes, n, tag.attributes, out);
    wt_buf_append_str(out, (tag.flags & tag_void) != 0 ? " />" : ">");
}

void write_close(const wiki_tag &tag, wt_buf *out) {
    wt_buf_append(out, "</", 2);
    wt_buf_append(out, tag.name.text, tag.name.length);
    wt_buf_append_char(out, '>');
}

}  // namespace

void write_wiki_closing_tag(uint8_t entry, wt_buf *out) {
    uint64_t row = static_cast<uint64_t>(entry - k_wiki_tag_base);
    if (row < k_wiki_tag_count) write_close(k_wiki_tags[row], out);
}

uint64_t render_wiki_tag(const char *text, uint64_t length, uint64_t p, tag_scope *scope,
                         closer_memo *next_gt, wt_buf *out) {
    uint64_t i = p + 1;
    bool closing = i < length && text[i] == '/';
    if (closing) ++i;
    uint64_t name_start = i;
    while (i < length && i - name_start <= k_longest_tag_name &&
           ((lower(text[i]) >= 'a' && lower(text[i]) <= 'z') || (text[i] >= '0' && text[i] <= '9')))
        ++i;
    if (i == length || (!is_tag_space(text[i]) && text[i] != '/' && text[i] != '>')) return 0;
    int row = find_wiki_tag(text + name_start, i - name_start);
    if (row < 0) return 0;
    uint64_t gt = find_closer(text, length, next_gt, i, WT_LITERAL(">"));
    if (gt == length) return 0;
    // The tag ends before the next '<', as the sanitizer splits the text at every '<'.
    if (std::memchr(text + i, '<', gt - i) != nullptr) return 0;
    const wiki_tag &tag = k_wiki_tags[row];
    uint64_t consumed = gt + 1 - p;
    bool self_closed = gt > i && text[gt - 1] == '/';
    uint64_t attributes_end = self_closed ? gt - 1 : gt;
    auto entry = static_cast<uint8_t>(k_wiki_tag_base + row);
    if ((tag.flags & tag_void) != 0) {
        // "</br>" is a break as well; other void tags have no closing form.
        if (closing && row != row_of("br")) return consumed;
        write_open(tag, text + i, closing ? 0 : attributes_end - i, out);
        return consumed;
    }
    if (closing) {
        for (int at = scope->depth - 1; at >= 0; --at) {
            if (scope->open[at] != entry) continue;
            // A block closes what is open inside it; an inline element leaves the others open
            // (HTML's reading of misnested formatting).
            if ((tag.flags & tag_block) != 0)
                while (scope->depth - 1 > at) close_innermost(scope, out);
            std::memmove(scope->open + at, scope->open + at + 1,
                         static_cast<size_t>(scope->depth - at - 1));
            --scope->depth;
            write_close(tag, out);
            return consumed;
        }
        return consumed;  // nothing of its name is open: dropped
    }
    // At most a cell and a row are closed: the stack alternates table, row, cell.
    while (scope->depth != 0 && closes_for(scope->open[scope->depth - 1], tag.needs) &&
           !parent_is_open(scope, tag.needs))
        close_innermost(scope, out);
    if (!parent_is_open(scope, tag.needs)) return 0;
    // "<li/>" and the other items are empty elements; on any other tag the slash means nothing,
    // as in HTML.
    if (self_closed && tag.needs != parent::none && tag.needs != parent::table &&
        tag.needs != parent::row) {
        write_open(tag, text + i, attributes_end - i, out);
        write_close(tag, out);
        return consumed;
    }
    if (scope->depth == k_max_open_tags) return 0;
    scope->open[scope->depth++] = entry;
    write_open(tag, text + i, attributes_end - i, out);
    return consumed;
}

namespace {

// Which of the two a tag name counts for, opening ("<x") and closing ("</x").
struct block_role {
    literal name;
    bool open_opens, open_closes, close_opens, close_closes;
};

constexpr block_role k_block_roles[] = {
    {WT_LITERAL("table"), true, false, false, true},
    {WT_LITERAL("h1"), true, false, false, true},
    {WT_LITERAL("h2"), true, false, false, true},
    {WT_LITERAL("h3"), true, false, false, true},
    {WT_LITERAL("h4"), true, false, false, true},
    {WT_LITERAL("h5"), true, false, false, true},
    {WT_LITERAL("h6"), true, false, false, true},
    {WT_LITERAL("pre"), true, false, false, true},
    {WT_LITERAL("p"), true, false, false, true},
    {WT_LITERAL("ul"), true, false, false, true},
    {WT_LITERAL("ol"), true, false, false, true},
    {WT_LITERAL("dl"), true, false, false, true},
    // Cells work the other way round: inside a cell is outside the table's own structure.
    {WT_LITERAL("td"), false, true, true, false},
    {WT_LITERAL("th"), false, true, true, false},
    {WT_LITERAL("tr"), true, false, true, false},
    {WT_LITERAL("caption"), true, false, true, false},
    {WT_LITERAL("dt"), true, false, true, false},
    {WT_LITERAL("dd"), true, false, true, false},
    {WT_LITERAL("li"), true, false, true, false},
    {WT_LITERAL("center"), false, true, false, true},
    {WT_LITERAL("blockquote"), false, true, false, true},
    {WT_LITERAL("div"), false, true, false, true},
    {WT_LITERAL("hr"), false, true, false, true},
    {WT_LITERAL("aside"), false, true, false, true},
    {WT_LITERAL("figure"), false, true, false, true},
};

inline bool is_word_byte(char c) {
    return (lower(c) >= 'a' && lower(c) <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

block_tags_in_line find_block_tags(const char *line, uint64_t length) {
    block_tags_in_line found = {false, false};
    if (line == nullptr) return found;
    for (uint64_t p = 0; p < length; ++p) {
        if (line[p] != '<') continue;
        uint64_t i = p + 1;
        bool closing = i < length && line[i] == '/';
        if (closing) ++i;
        uint64_t name_start = i;
        while (i < length && i - name_start <= k_longest_tag_name && is_word_byte(line[i])) ++i;
        if (i < length && is_word_byte(line[i])) continue;  // longer than any block name
        for (const block_role &role : k_block_roles) {
            if (role.name.length != i - name_start) continue;
            uint64_t k = 0;
            while (k < role.name.length && lower(line[name_start + k]) == role.name.text[k]) ++k;
            if (k != role.name.length) continue;
            found.opens = found.opens || (closing ? role.close_opens : role.open_opens);
            found.closes = found.closes || (closing ? role.close_closes : role.open_closes);
        }
    }
    return found;
}
