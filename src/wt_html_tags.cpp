// wt_html_tags.cpp - the wiki's allow-list of HTML tags and attributes.
//
// A tag is read as the wiki's sanitizer reads it: a name, attributes up to the '>' (never past a
// '<'), an optional "/>". Attributes outside the tag's list are dropped, not the tag. Cells, rows
// and a definition's parts need their parent innermost in the scope, so nothing the scope opened
// can reach outside it; an item stands anywhere, as in HTML.
#include "wt_html_tags.h"

#include <array>

#include "wt_block_wrap.h"
#include "wt_css.h"
#include "wt_entities.h"
#include "wt_hooks.h"
#include "wt_name_rows.h"

namespace {

enum tag_flags : uint8_t {
    tag_plain = 0,
    tag_void = 1,  // never has content or a closing tag: written as <x />
    tag_block = 2,
    // <meta> and <link>: only as microdata, with an itemprop and what it names (content, href);
    // their own attributes and none of the common ones.
    tag_microdata = 4,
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
    attr_content,
    attr_href,
    attr_tabindex,
    attr_aria_describedby,
    attr_aria_flowto,
    attr_aria_hidden,
    attr_aria_label,
    attr_aria_labelledby,
    attr_aria_owns,
    attr_about,
    attr_property,
    attr_resource,
    attr_datatype,
    attr_typeof,
    attr_itemid,
    attr_itemprop,
    attr_itemref,
    attr_itemscope,
    attr_itemtype,
    attr_count
};
static_assert(attr_count <= 64, "an attribute set is one 64-bit mask");

constexpr literal k_attribute_names[attr_count] = {
    WT_LITERAL("class"),       WT_LITERAL("id"),
    WT_LITERAL("style"),       WT_LITERAL("title"),
    WT_LITERAL("lang"),        WT_LITERAL("dir"),
    WT_LITERAL("role"),        WT_LITERAL("cite"),
    WT_LITERAL("datetime"),    WT_LITERAL("type"),
    WT_LITERAL("start"),       WT_LITERAL("reversed"),
    WT_LITERAL("value"),       WT_LITERAL("align"),
    WT_LITERAL("valign"),      WT_LITERAL("width"),
    WT_LITERAL("height"),      WT_LITERAL("border"),
    WT_LITERAL("cellspacing"), WT_LITERAL("cellpadding"),
    WT_LITERAL("frame"),       WT_LITERAL("rules"),
    WT_LITERAL("summary"),     WT_LITERAL("bgcolor"),
    WT_LITERAL("rowspan"),     WT_LITERAL("colspan"),
    WT_LITERAL("nowrap"),      WT_LITERAL("scope"),
    WT_LITERAL("headers"),     WT_LITERAL("abbr"),
    WT_LITERAL("axis"),        WT_LITERAL("size"),
    WT_LITERAL("color"),       WT_LITERAL("face"),
    WT_LITERAL("clear"),       WT_LITERAL("noshade"),
    WT_LITERAL("content"),     WT_LITERAL("href"),
    WT_LITERAL("tabindex"),    WT_LITERAL("aria-describedby"),
    WT_LITERAL("aria-flowto"), WT_LITERAL("aria-hidden"),
    WT_LITERAL("aria-label"),  WT_LITERAL("aria-labelledby"),
    WT_LITERAL("aria-owns"),   WT_LITERAL("about"),
    WT_LITERAL("property"),    WT_LITERAL("resource"),
    WT_LITERAL("datatype"),    WT_LITERAL("typeof"),
    WT_LITERAL("itemid"),      WT_LITERAL("itemprop"),
    WT_LITERAL("itemref"),     WT_LITERAL("itemscope"),
    WT_LITERAL("itemtype"),
};

constexpr uint64_t bit(attribute a) { return uint64_t{1} << a; }

// Microdata and RDFa properties: words or URIs, never script.
constexpr uint64_t k_properties = bit(attr_about) | bit(attr_property) | bit(attr_resource) |
                                  bit(attr_datatype) | bit(attr_typeof) | bit(attr_itemid) |
                                  bit(attr_itemprop) | bit(attr_itemref) | bit(attr_itemscope) |
                                  bit(attr_itemtype);
constexpr uint64_t k_common = bit(attr_class) | bit(attr_id) | bit(attr_style) | bit(attr_title) |
                              bit(attr_lang) | bit(attr_dir) | bit(attr_role) | bit(attr_tabindex) |
                              bit(attr_aria_describedby) | bit(attr_aria_flowto) |
                              bit(attr_aria_hidden) | bit(attr_aria_label) |
                              bit(attr_aria_labelledby) | bit(attr_aria_owns) | k_properties;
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
    {WT_LITERAL("link"), tag_void | tag_microdata,
     bit(attr_itemprop) | bit(attr_href) | bit(attr_title), parent::none},
    {WT_LITERAL("mark"), tag_plain, 0, parent::none},
    {WT_LITERAL("meta"), tag_void | tag_microdata, bit(attr_itemprop) | bit(attr_content),
     parent::none},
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

// Tag names in the code become their rows when it compiles, not on every tag read.
consteval int row_of(const char *name) {
    for (uint64_t row = 0; row < k_wiki_tag_count; ++row) {
        const literal &n = k_wiki_tags[row].name;
        uint64_t k = 0;
        while (k < n.length && name[k] == n.text[k]) ++k;
        if (k == n.length && name[k] == '\0') return static_cast<int>(row);
    }
    return -1;
}

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool is_word_byte(char c) {
    return (lower(c) >= 'a' && lower(c) <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

inline bool is_tag_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

constexpr const literal &row_name(const wiki_tag &tag) { return tag.name; }

static_assert(rows_sorted_by_first_letter(k_wiki_tags),
              "find_wiki_tag reads the rows by their first letter");
constexpr first_letter_index k_first_rows = index_by_first_letter(k_wiki_tags);

// The row named by p[0, n) in any case, or -1.
int find_wiki_tag(const char *p, uint64_t n) {
    if (n > k_longest_tag_name) return -1;
    return find_row_folded(k_wiki_tags, k_first_rows, p, n);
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

consteval uint8_t entry_of(const char *name) {
    return static_cast<uint8_t>(k_wiki_tag_base + row_of(name));
}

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

// An item or paragraph that ends holding nothing but white space and was opened bare ("<li>",
// "<p>") is marked as empty, as the wiki's repair marks it.
void mark_if_bare_and_empty(uint8_t entry, wt_buf *out) {
    if (entry != entry_of("li") && entry != entry_of("p")) return;
    if (out->failed || out->data == nullptr) return;
    uint64_t end = out->length;
    while (end > 0 && is_tag_space(out->data[end - 1])) --end;
    literal bare = entry == entry_of("li") ? WT_LITERAL("<li>") : WT_LITERAL("<p>");
    if (end < bare.length ||
        std::memcmp(out->data + end - bare.length, bare.text, bare.length) != 0)
        return;
    mark_if_empty(out, end);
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

// The attribute syntax of the wiki's sanitizer: blanks are these five (not \v).
bool is_attribute_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// One attribute of a tag's attribute text: its name and its value, as slices of that text.
struct read_attribute {
    uint64_t name_start, name_end, value_start, value_end;
};

// Reads the attribute at or after *i in a[0, n) and moves *i past it; false when none is left.
// A name is any run up to a blank, '/' or '='; its value follows an '=' (blanks allowed around
// it), quoted (an unclosed quote runs to the end) or bare up to a blank. A name alone has an empty
// value.
bool next_attribute(const char *a, uint64_t n, uint64_t *at, read_attribute *out) {
    uint64_t i = *at;
    while (i < n && (is_attribute_space(a[i]) || a[i] == '/')) ++i;
    if (i == n) return false;
    out->name_start = i++;  // may be an '=' itself: a name no rule allows
    while (i < n && !is_attribute_space(a[i]) && a[i] != '/' && a[i] != '=') ++i;
    out->name_end = i;
    out->value_start = out->value_end = i;
    uint64_t j = i;
    while (j < n && is_attribute_space(a[j])) ++j;
    if (j < n && a[j] == '=') {
        ++j;
        while (j < n && is_attribute_space(a[j])) ++j;
        if (j < n && (a[j] == '"' || a[j] == '\'')) {
            char quote = a[j];
            const void *close = std::memchr(a + j + 1, quote, n - j - 1);
            uint64_t end =
                close != nullptr ? static_cast<uint64_t>(static_cast<const char *>(close) - a) : n;
            out->value_start = j + 1;
            out->value_end = end;
            i = end < n ? end + 1 : n;
        } else {
            out->value_start = j;
            while (j < n && !is_attribute_space(a[j])) ++j;
            out->value_end = j;
            i = j;
        }
    }
    *at = i;
    return true;
}

bool is_name_byte(char c, bool first) {
    if ((lower(c) >= 'a' && lower(c) <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '_')
        return true;
    return !first && (c == '.' || c == '-');
}

bool is_valid_name(const char *p, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i)
        if (!is_name_byte(p[i], i == 0)) return false;
    return n != 0;
}

bool starts_with_any_case(const char *p, uint64_t n, literal word) {
    if (n < word.length) return false;
    for (uint64_t k = 0; k < word.length; ++k)
        if (lower(p[k]) != word.text[k]) return false;
    return true;
}

// "data-…": any such name, except those the wiki keeps for its own scripts and those that could
// pass for a namespace or a magic word.
bool is_allowed_data_name(const char *p, uint64_t n) {
    if (!starts_with_any_case(p, n, WT_LITERAL("data-"))) return false;
    for (uint64_t i = 5; i < n; ++i)
        if (p[i] == ':' || p[i] == '_') return false;
    for (literal reserved :
         {WT_LITERAL("data-ooui"), WT_LITERAL("data-mw"), WT_LITERAL("data-parsoid")})
        if (starts_with_any_case(p, n, reserved)) return false;
    return true;
}

// "xmlns:…", the namespace declarations RDFa properties refer to.
bool is_namespace_name(const char *p, uint64_t n) {
    if (!starts_with_any_case(p, n, WT_LITERAL("xmlns:")) || n == 6) return false;
    for (uint64_t i = 6; i < n; ++i)
        if (!is_name_byte(p[i], false)) return false;
    return true;
}

// A property value naming a script scheme as a word of its own.
bool names_script_scheme(const char *v, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        for (literal scheme : {WT_LITERAL("javascript"), WT_LITERAL("vbscript")}) {
            if (!starts_with_any_case(v + i, n - i, scheme)) continue;
            uint64_t after = i + scheme.length;
            if (after == n || !is_word_byte(v[after])) return true;
        }
    }
    return false;
}

bool is_web_url(const char *v, uint64_t n) {
    uint64_t scheme = starts_with_any_case(v, n, WT_LITERAL("https://"))  ? 8
                      : starts_with_any_case(v, n, WT_LITERAL("http://")) ? 7
                                                                          : 0;
    if (scheme == 0 || scheme == n) return false;
    for (uint64_t i = scheme; i < n; ++i)
        if (is_attribute_space(v[i]) || v[i] == '\f' || v[i] == '\v') return false;
    return true;
}

// The raw value as the wiki reads it: blanks collapsed to one space, trimmed, character
// references decoded, markers dropped.
void decode_value(const char *v, uint64_t n, wt_buf *out) {
    while (n != 0 && (v[0] == ' ' || v[0] == '\t' || v[0] == '\r' || v[0] == '\n')) ++v, --n;
    while (n != 0 && (v[n - 1] == ' ' || v[n - 1] == '\t' || v[n - 1] == '\r' || v[n - 1] == '\n'))
        --n;
    for (uint64_t i = 0; i < n;) {
        char c = v[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            wt_buf_append_char(out, ' ');
            while (i < n && (v[i] == ' ' || v[i] == '\t' || v[i] == '\r' || v[i] == '\n')) ++i;
            continue;
        }
        if (c == k_hook_marker_byte) {
            // A construct's marker in a value stands for nothing there: the halves around it
            // join and are judged joined.
            uint64_t end = i + 1;
            while (end < n && v[end] >= '0' && v[end] <= '9') ++end;
            if (end > i + 1 && end < n && v[end] == k_hook_marker_byte) {
                i = end + 1;
                continue;
            }
        }
        if (c == '&') {
            uint64_t consumed = decode_wiki_character_reference(v + i, n - i, out);
            if (consumed != 0) {
                i += consumed;
                continue;
            }
        }
        wt_buf_append_char(out, c);
        ++i;
    }
}

// An id's blanks become underscores, and a very long one is cut (at a character's start).
constexpr uint64_t k_longest_id = 1024;  // characters
void write_id(const char *v, uint64_t n, wt_buf *out) {
    uint64_t characters = 0;
    for (uint64_t i = 0; i < n; ++i) {
        bool starts_character = (static_cast<unsigned char>(v[i]) & 0xC0) != 0x80;
        if (starts_character && ++characters > k_longest_id) break;
        char c = v[i];
        wt_buf_append_char(out,
                           c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ? '_' : c);
    }
}

// A value in double quotes: what HTML would read otherwise escaped, and the blanks a reference
// made kept as references.
void write_escaped_value(const char *v, uint64_t n, wt_buf *out) {
    for (uint64_t i = 0; i < n; ++i) {
        switch (v[i]) {
            case '&': wt_buf_append(out, "&amp;", 5); break;
            case '<': wt_buf_append(out, "&lt;", 4); break;
            case '>': wt_buf_append(out, "&gt;", 4); break;
            case '"': wt_buf_append(out, "&quot;", 6); break;
            case '\'': wt_buf_append(out, "&#39;", 5); break;
            case '\n': wt_buf_append(out, "&#10;", 5); break;
            case '\r': wt_buf_append(out, "&#13;", 5); break;
            case '\t': wt_buf_append(out, "&#9;", 4); break;
            default: wt_buf_append_char(out, v[i]);
        }
    }
}

struct kept_attribute {
    int attr;  // or one of the two below, named by the slice
    uint64_t name_start, name_end;
    uint64_t value_start, value_end;
};
constexpr int k_data_attribute = -1, k_namespace_attribute = -2;
constexpr uint64_t k_most_data_attributes = 16;  // of distinct names per tag; later ones go

// The value as it is written, decoded and checked; false when the attribute goes.
bool clean_value(int attr, const char *v, uint64_t n, wt_buf *decoded, wt_buf *out) {
    decode_value(v, n, decoded);
    const char *d = wt_buf_cstring(decoded);
    uint64_t length = decoded->length;
    if (attr == attr_style) {
        write_clean_style(d, length, out);
        return true;
    }
    if (attr == attr_id) {
        write_id(d, length, out);
        return true;
    }
    bool property = attr == k_namespace_attribute ||
                    (attr >= 0 && (k_properties & bit(static_cast<attribute>(attr))) != 0);
    if (property && names_script_scheme(d, length)) return false;
    if (attr == attr_href && !is_web_url(d, length)) return false;
    if (attr == attr_tabindex && !(length == 1 && d[0] == '0')) return false;
    wt_buf_append(out, d, length);
    return true;
}

// Reads the attributes of a[0, n) (the text between the name and the '>') and writes the allowed
// ones in the order they first appear, each with the last value given for its name.
void write_attributes(const char *a, uint64_t n, uint64_t allowed, wt_buf *out) {
    kept_attribute kept[attr_count + k_most_data_attributes];
    uint64_t kept_count = 0, data_count = 0;
    int slot_of[attr_count];
    for (int &slot : slot_of) slot = -1;
    read_attribute r;
    for (uint64_t i = 0; next_attribute(a, n, &i, &r);) {
        const char *name = a + r.name_start;
        uint64_t name_length = r.name_end - r.name_start;
        if (!is_valid_name(name, name_length)) continue;
        int attr = find_attribute(name, name_length);
        if (attr >= 0) {
            if ((allowed & bit(static_cast<attribute>(attr))) == 0) continue;
            int &slot = slot_of[attr];
            if (slot < 0) {
                slot = static_cast<int>(kept_count++);
                kept[slot] = {attr, r.name_start, r.name_end, 0, 0};
            }
            kept[slot].value_start = r.value_start;
            kept[slot].value_end = r.value_end;
            continue;
        }
        bool data = is_allowed_data_name(name, name_length);
        if ((allowed & k_common) != k_common || !(data || is_namespace_name(name, name_length)))
            continue;
        uint64_t at = 0;
        while (at < kept_count &&
               !(kept[at].attr < 0 && kept[at].name_end - kept[at].name_start == name_length &&
                 starts_with_any_case(a + kept[at].name_start, name_length, {name, name_length})))
            ++at;
        if (at == kept_count) {
            if (data_count == k_most_data_attributes) continue;
            ++data_count;
            kept[kept_count++] = {data ? k_data_attribute : k_namespace_attribute, r.name_start,
                                  r.name_end, 0, 0};
        }
        kept[at].value_start = r.value_start;
        kept[at].value_end = r.value_end;
    }
    // An item's type, id and references mean nothing outside an item.
    bool item = slot_of[attr_itemscope] >= 0;
    wt_buf decoded = {}, value = {};
    for (uint64_t k = 0; k < kept_count; ++k) {
        const kept_attribute &entry = kept[k];
        if (!item && (entry.attr == attr_itemtype || entry.attr == attr_itemid ||
                      entry.attr == attr_itemref))
            continue;
        wt_buf_reset(&decoded);
        wt_buf_reset(&value);
        if (!clean_value(entry.attr, a + entry.value_start, entry.value_end - entry.value_start,
                         &decoded, &value))
            continue;
        wt_buf_append_char(out, ' ');
        if (entry.attr >= 0) {
            const literal &name = k_attribute_names[entry.attr];
            wt_buf_append(out, name.text, name.length);
        } else {
            for (uint64_t c = entry.name_start; c < entry.name_end; ++c)
                wt_buf_append_char(out, lower(a[c]));
        }
        wt_buf_append(out, "=\"", 2);
        write_escaped_value(wt_buf_cstring(&value), value.length, out);
        wt_buf_append_char(out, '"');
    }
    if (decoded.failed || value.failed) out->failed = 1;
    wt_buf_free(&decoded);
    wt_buf_free(&value);
}

// Whether a <meta> or <link> is microdata: an itemprop, and for a meta its content, for a link
// its href. Anything else in content is refused whole, as the wiki refuses it.
bool is_microdata(const wiki_tag &tag, const char *a, uint64_t n) {
    bool itemprop = false, named = false;
    literal needed = tag.name.text[0] == 'm' ? WT_LITERAL("content") : WT_LITERAL("href");
    read_attribute r;
    for (uint64_t i = 0; next_attribute(a, n, &i, &r);) {
        uint64_t length = r.name_end - r.name_start;
        int attr = find_attribute(a + r.name_start, length);
        itemprop = itemprop || attr == attr_itemprop;
        named = named ||
                (length == needed.length && starts_with_any_case(a + r.name_start, length, needed));
    }
    return itemprop && named;
}

uint64_t allowed_attributes(const wiki_tag &tag) {
    return (tag.flags & tag_microdata) != 0 ? tag.attributes : k_common | tag.attributes;
}

void write_open(const wiki_tag &tag, const char *attributes, uint64_t n, wt_buf *out) {
    wt_buf_append_char(out, '<');
    wt_buf_append(out, tag.name.text, tag.name.length);
    write_attributes(attributes, n, allowed_attributes(tag), out);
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
    if (row >= k_wiki_tag_count) return;
    mark_if_bare_and_empty(entry, out);
    write_close(k_wiki_tags[row], out);
}

void close_paragraph_element(tag_scope *scope, wt_buf *out) {
    if (scope->depth != 0 && scope->open[scope->depth - 1] == entry_of("p"))
        close_innermost(scope, out);
}

literal wiki_tag_name(uint8_t entry) {
    uint64_t row = static_cast<uint64_t>(entry - k_wiki_tag_base);
    return entry >= k_wiki_tag_base && row < k_wiki_tag_count ? k_wiki_tags[row].name
                                                              : literal{"", 0};
}

int is_wiki_tag_name(const char *name, uint64_t length) {
    return name != nullptr && find_wiki_tag(name, length) >= 0;
}

void write_wiki_tag_attributes(const char *name, const char *attributes, uint64_t n, wt_buf *out) {
    if (name == nullptr || attributes == nullptr) return;
    int row = find_wiki_tag(name, std::strlen(name));
    if (row < 0) return;
    const wiki_tag &tag = k_wiki_tags[row];
    write_attributes(attributes, n, allowed_attributes(tag), out);
}

namespace {

// An allowed tag's name at p (a '<') and where its attributes start and its '>' lies.
struct wiki_tag_at {
    int row;  // -1: no allowed tag starts at p
    bool closing;
    uint64_t attributes;
    uint64_t gt;
};

wiki_tag_at read_wiki_tag(const char *text, uint64_t length, uint64_t p, closer_memo *next_gt) {
    wiki_tag_at none = {-1, false, 0, 0};
    uint64_t i = p + 1;
    bool closing = i < length && text[i] == '/';
    if (closing) ++i;
    uint64_t name_start = i;
    while (i < length && i - name_start <= k_longest_tag_name &&
           ((lower(text[i]) >= 'a' && lower(text[i]) <= 'z') || (text[i] >= '0' && text[i] <= '9')))
        ++i;
    if (i == length || (!is_tag_space(text[i]) && text[i] != '/' && text[i] != '>')) return none;
    int row = find_wiki_tag(text + name_start, i - name_start);
    if (row < 0) return none;
    uint64_t gt = find_closer(text, length, next_gt, i, WT_LITERAL(">"));
    if (gt == length) return none;
    // The tag ends before the next '<', as the sanitizer splits the text at every '<'.
    if (std::memchr(text + i, '<', gt - i) != nullptr) return none;
    return {row, closing, i, gt};
}

}  // namespace

uint64_t wiki_tag_length(const char *text, uint64_t length, uint64_t p, closer_memo *next_gt) {
    wiki_tag_at at = read_wiki_tag(text, length, p, next_gt);
    return at.row < 0 ? 0 : at.gt + 1 - p;
}

uint64_t render_wiki_tag(const char *text, uint64_t length, uint64_t p, tag_scope *scope,
                         closer_memo *next_gt, wt_buf *out) {
    wiki_tag_at read = read_wiki_tag(text, length, p, next_gt);
    if (read.row < 0) return 0;
    int row = read.row;
    bool closing = read.closing;
    uint64_t i = read.attributes, gt = read.gt;
    const wiki_tag &tag = k_wiki_tags[row];
    uint64_t consumed = gt + 1 - p;
    bool self_closed = gt > i && text[gt - 1] == '/';
    uint64_t attributes_end = self_closed ? gt - 1 : gt;
    auto entry = static_cast<uint8_t>(k_wiki_tag_base + row);
    if ((tag.flags & tag_void) != 0) {
        // "</br>" is a break as well; other void tags have no closing form.
        if (closing && row != row_of("br")) return consumed;
        if ((tag.flags & tag_microdata) != 0 &&
            (closing || !is_microdata(tag, text + i, attributes_end - i)))
            return 0;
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
            write_wiki_closing_tag(entry, out);
            return consumed;
        }
        // Nothing of its name is open: dropped, but for a paragraph's, where HTML makes an empty
        // paragraph.
        if (row == row_of("p")) {
            write_open(tag, "", 0, out);
            write_wiki_closing_tag(entry, out);
        }
        return consumed;
    }
    // At most a cell and a row are closed: the stack alternates table, row, cell.
    while (scope->depth != 0 && closes_for(scope->open[scope->depth - 1], tag.needs) &&
           !parent_is_open(scope, tag.needs))
        close_innermost(scope, out);
    // A cell straight in a table stands in a row HTML implies.
    if (tag.needs == parent::row && parent_is_open(scope, parent::table) &&
        scope->depth + 1 < k_max_open_tags) {
        scope->open[scope->depth++] = entry_of("tr");
        wt_buf_append_str(out, "<tr>");
    }
    // HTML opens an item wherever it stands; a row, cell or caption outside its table is dropped,
    // as HTML drops it. A definition's parts without their list stay text.
    if (!parent_is_open(scope, tag.needs)) {
        if (tag.needs == parent::table || tag.needs == parent::row) return consumed;
        if (tag.needs != parent::list) return 0;
    }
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

// Sorted by name: a tag's role is looked up among the rows of its first letter.
constexpr block_role k_block_roles[] = {
    {WT_LITERAL("aside"), false, true, false, true},
    {WT_LITERAL("blockquote"), false, true, false, true},
    {WT_LITERAL("caption"), true, false, true, false},
    {WT_LITERAL("center"), false, true, false, true},
    {WT_LITERAL("dd"), true, false, true, false},
    {WT_LITERAL("div"), false, true, false, true},
    {WT_LITERAL("dl"), true, false, false, true},
    {WT_LITERAL("dt"), true, false, true, false},
    {WT_LITERAL("figure"), false, true, false, true},
    {WT_LITERAL("h1"), true, false, false, true},
    {WT_LITERAL("h2"), true, false, false, true},
    {WT_LITERAL("h3"), true, false, false, true},
    {WT_LITERAL("h4"), true, false, false, true},
    {WT_LITERAL("h5"), true, false, false, true},
    {WT_LITERAL("h6"), true, false, false, true},
    {WT_LITERAL("hr"), false, true, false, true},
    {WT_LITERAL("li"), true, false, true, false},
    {WT_LITERAL("ol"), true, false, false, true},
    {WT_LITERAL("p"), true, false, false, true},
    {WT_LITERAL("pre"), true, false, false, true},
    {WT_LITERAL("table"), true, false, false, true},
    // Cells (td, th) work the other way round: inside a cell is outside the table's own structure.
    {WT_LITERAL("td"), false, true, true, false},
    {WT_LITERAL("th"), false, true, true, false},
    {WT_LITERAL("tr"), true, false, true, false},
    {WT_LITERAL("ul"), true, false, false, true},
};
constexpr const literal &row_name(const block_role &role) { return role.name; }
static_assert(rows_sorted_by_first_letter(k_block_roles),
              "find_block_tags reads the roles by their first letter");
constexpr first_letter_index k_block_role_index = index_by_first_letter(k_block_roles);

}  // namespace

block_tags_in_line find_block_tags(const char *line, uint64_t length) {
    block_tags_in_line found = {false, false};
    if (line == nullptr) return found;
    bool closed_nowiki_ahead = true;    // until a search for one fails
    uint64_t next_gt = 0, next_lt = 0;  // at or after the name being read, or the length
    auto next_byte = [](const char *text, uint64_t from, uint64_t n, char byte) {
        const void *hit = std::memchr(text + from, byte, n - from);
        return hit != nullptr ? static_cast<uint64_t>(static_cast<const char *>(hit) - text) : n;
    };
    for (uint64_t p = next_byte(line, 0, length, '<'); p < length;
         p = next_byte(line, p + 1, length, '<')) {
        // What a nowiki section holds is text (sections read as the inline renderer reads them).
        if (closed_nowiki_ahead && starts_with(line + p, length - p, k_nowiki_open)) {
            uint64_t close = find_marker(line, p, length, k_nowiki_close);
            if (close < length) {
                p = close + k_nowiki_close.length - 1;
                continue;
            }
            closed_nowiki_ahead = false;
        }
        uint64_t i = p + 1;
        bool closing = i < length && line[i] == '/';
        if (closing) ++i;
        uint64_t name_start = i;
        while (i < length && i - name_start <= k_longest_tag_name && is_word_byte(line[i])) ++i;
        // Only what the sanitizer lets through as a tag counts: the name ends at a blank, '/' or
        // '>', and a '>' comes before the next '<' ("<div|>" and "<div <b>" are text).
        if (i == length || !(line[i] == ' ' || line[i] == '\t' || line[i] == '\v' ||
                             line[i] == '/' || line[i] == '>'))
            continue;
        // Both found once per stretch, not once per '<': a line may hold many.
        if (next_gt < i) next_gt = next_byte(line, i, length, '>');
        if (next_lt < i) next_lt = next_byte(line, i, length, '<');
        if (next_gt == length || next_lt < next_gt) continue;
        int row =
            find_row_folded(k_block_roles, k_block_role_index, line + name_start, i - name_start);
        if (row >= 0) {
            const block_role &role = k_block_roles[row];
            found.opens = found.opens || (closing ? role.close_opens : role.open_opens);
            found.closes = found.closes || (closing ? role.close_closes : role.open_closes);
        }
        if (found.opens && found.closes) break;  // no later tag changes the answer
    }
    return found;
}
