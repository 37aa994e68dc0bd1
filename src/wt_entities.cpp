// wt_entities.cpp - the HTML5 named references and the wiki's reading of character references.
#include "wt_entities.h"

#include <array>

#include "wt_markers.h"

namespace {

struct named_reference {
    literal name;
    uint32_t first;
    uint32_t second;
};

constexpr named_reference k_named_references[] = {
#include "wt_html_entities.inc"
};
constexpr uint64_t k_reference_count = std::size(k_named_references);

// Open addressing over a table at least twice the entity count: a lookup hashes the name once and
// compares it with the few rows its probe meets.
constexpr uint64_t k_slot_count = 8192;
static_assert(k_slot_count >= 2 * k_reference_count);
constexpr uint64_t k_longest_name = 40;  // longer than any name (the longest has 31 bytes)

constexpr uint32_t name_hash(const char *name, uint64_t length) {
    uint32_t hash = 2166136261u;
    for (uint64_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(name[i]);
        hash *= 16777619u;
    }
    return hash;
}

struct reference_slots {
    std::array<uint16_t, k_slot_count> row_plus_one;  // 0: empty
    uint64_t longest_probe;
};

constexpr reference_slots k_slots = [] {
    reference_slots slots{};
    for (uint64_t row = 0; row < k_reference_count; ++row) {
        const literal &name = k_named_references[row].name;
        uint64_t at = name_hash(name.text, name.length) % k_slot_count, probe = 1;
        while (slots.row_plus_one[at] != 0) at = (at + 1) % k_slot_count, ++probe;
        slots.row_plus_one[at] = static_cast<uint16_t>(row + 1);
        if (probe > slots.longest_probe) slots.longest_probe = probe;
    }
    return slots;
}();
static_assert(k_slots.longest_probe <= 16, "a lookup compares a bounded number of names");

// The four references HTML text needs are kept as written.
constexpr literal k_kept_names[] = {WT_LITERAL("lt"), WT_LITERAL("gt"), WT_LITERAL("amp"),
                                    WT_LITERAL("quot")};

bool is_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// What the wiki lets a numeric reference name: characters valid in both HTML5 and XML.
bool is_valid_code_point(uint64_t cp) {
    return cp == 0x09 || cp == 0x0A || (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

void append_hex(wt_buf *out, uint64_t value) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n != 0) wt_buf_append_char(out, digits[--n]);
}

void append_decimal_reference(wt_buf *out, uint64_t cp) {
    wt_buf_append(out, "&#", 2);
    wt_buf_append_uint(out, cp);
    wt_buf_append_char(out, ';');
}

// "&#…;" or "&#x…;" at p, valid or not: the bytes it takes and its code point (0x110000 when out
// of range), 0 when it is no numeric reference.
uint64_t read_numeric(const char *p, uint64_t available, uint64_t *code_point) {
    bool hex = available > 2 && (p[2] == 'x' || p[2] == 'X');
    uint64_t i = hex ? 3 : 2, digits_start = i;
    uint64_t cp = 0;
    for (; i < available; ++i) {
        int digit = hex ? hex_digit(p[i]) : (p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : -1);
        if (digit < 0) break;
        cp = cp * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (cp > 0x10FFFF) cp = 0x110000;  // stays invalid, never overflows
    }
    if (i == digits_start || i == available || p[i] != ';') return 0;
    *code_point = cp;
    return i + 1;
}

// "&name;" at p: the bytes it takes when the name's bytes could be one's, else 0. A name may
// hold bytes past ASCII: the wiki's own aliases do.
uint64_t named_extent(const char *p, uint64_t available) {
    uint64_t i = 1;
    while (i < available && i <= k_longest_name &&
           (is_ascii_alnum(p[i]) || static_cast<unsigned char>(p[i]) >= 0x80))
        ++i;
    return i == 1 || i == available || p[i] != ';' ? 0 : i + 1;
}

// The wiki's names for the right-to-left mark in Hebrew and Arabic letters, beside HTML's "rlm".
constexpr literal k_alias_target = WT_LITERAL("rlm");
constexpr literal k_aliases[] = {WT_LITERAL("\xD7\xA8\xD7\x9C\xD7\x9E"),
                                 WT_LITERAL("\xD8\xB1\xD9\x84\xD9\x85")};

bool is_alias(const char *name, uint64_t length) {
    for (const literal &alias : k_aliases)
        if (length == alias.length && starts_with(name, length, alias)) return true;
    return false;
}

// "&#…;" or "&#x…;" at p: the bytes consumed, 0 when it is not a valid reference.
uint64_t render_numeric(const char *p, uint64_t available, wt_buf *out) {
    bool hex = available > 2 && (p[2] == 'x' || p[2] == 'X');
    uint64_t cp = 0;
    uint64_t consumed = read_numeric(p, available, &cp);
    if (consumed == 0 || !is_valid_code_point(cp)) return 0;
    if (hex) {
        wt_buf_append(out, "&#x", 3);
        append_hex(out, cp);
        wt_buf_append_char(out, ';');
    } else {
        append_decimal_reference(out, cp);
    }
    return consumed;
}

// "&name;" at p: the bytes consumed, 0 when the name is no HTML5 reference.
uint64_t render_named(const char *p, uint64_t available, wt_buf *out) {
    uint64_t extent = named_extent(p, available);
    if (extent == 0) return 0;
    uint64_t i = extent - 1;
    const char *name = p + 1;
    uint64_t length = i - 1;
    for (const literal &kept : k_kept_names) {
        if (starts_with(name, length, kept) && length == kept.length) {
            wt_buf_append(out, p, i + 1);
            return i + 1;
        }
    }
    if (is_alias(name, length)) {
        wt_buf_append_char(out, '&');
        wt_buf_append(out, k_alias_target.text, k_alias_target.length);
        wt_buf_append_char(out, ';');
        return i + 1;
    }
    uint32_t first = 0, second = 0;
    if (!html5_entity_lookup(name, length, &first, &second)) return 0;
    append_decimal_reference(out, first);
    if (second != 0) append_decimal_reference(out, second);
    return i + 1;
}

}  // namespace

int html5_entity_lookup(const char *name, uint64_t length, uint32_t *first, uint32_t *second) {
    if (name == nullptr || length == 0 || length > k_longest_name) return 0;
    for (uint64_t at = name_hash(name, length) % k_slot_count;; at = (at + 1) % k_slot_count) {
        uint16_t row = k_slots.row_plus_one[at];
        if (row == 0) return 0;
        const named_reference &entry = k_named_references[row - 1];
        if (entry.name.length == length && starts_with(name, length, entry.name)) {
            if (first != nullptr) *first = entry.first;
            if (second != nullptr) *second = entry.second;
            return 1;
        }
    }
}

uint64_t read_wiki_character_reference(const char *p, uint64_t available, uint32_t *first,
                                       uint32_t *second) {
    uint64_t cp = 0;
    *second = 0;
    if (available > 2 && p[1] == '#') {
        uint64_t consumed = read_numeric(p, available, &cp);
        if (!is_valid_code_point(cp)) return 0;
        *first = static_cast<uint32_t>(cp);
        return consumed;
    }
    uint64_t extent = named_extent(p, available);
    if (extent == 0) return 0;
    const char *name = p + 1;
    uint64_t length = extent - 2;
    if (is_alias(name, length)) {
        name = k_alias_target.text;
        length = k_alias_target.length;
    }
    if (!html5_entity_lookup(name, length, first, second)) return 0;
    return extent;
}

uint64_t render_wiki_character_reference(const char *p, uint64_t available, wt_buf *out) {
    uint64_t consumed = 0;
    if (available > 2 && p[1] == '#')
        consumed = render_numeric(p, available, out);
    else
        consumed = render_named(p, available, out);
    if (consumed != 0) return consumed;
    wt_buf_append(out, "&amp;", 5);
    return 1;
}

void append_utf8(wt_buf *out, uint64_t cp) {
    if (cp >= 0xD800 && (cp <= 0xDFFF || cp > 0x10FFFF)) cp = 0xFFFD;
    char bytes[4];
    uint64_t n = 0;
    if (cp < 0x80) {
        bytes[n++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        bytes[n++] = static_cast<char>(0xC0 | (cp >> 6));
        bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        bytes[n++] = static_cast<char>(0xE0 | (cp >> 12));
        bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        bytes[n++] = static_cast<char>(0xF0 | (cp >> 18));
        bytes[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    wt_buf_append(out, bytes, n);
}

uint64_t decode_wiki_character_reference(const char *p, uint64_t available, wt_buf *out) {
    if (available > 2 && p[1] == '#') {
        uint64_t cp = 0;
        uint64_t consumed = read_numeric(p, available, &cp);
        if (consumed != 0) append_utf8(out, is_valid_code_point(cp) ? cp : 0xFFFD);
        return consumed;
    }
    uint32_t first = 0, second = 0;
    uint64_t consumed = read_wiki_character_reference(p, available, &first, &second);
    if (consumed == 0) return 0;
    append_utf8(out, first);
    if (second != 0) append_utf8(out, second);
    return consumed;
}
