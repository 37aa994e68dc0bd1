// unicode_case.cpp - see unicode_case.h.
#include "unicode_case.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

struct case_row {
    uint32_t code_point, upper, lower, flags;
};
struct long_case {
    uint32_t code_point, upper;
    uint32_t points[3];
};

constexpr uint32_t k_upper_letter = 1, k_lower_letter = 2, k_long_upper = 4, k_long_lower = 8;

#include "unicode_case_table.inc"

template <typename Row, size_t N>
size_t lower_bound(const Row (&rows)[N], uint32_t c) {
    size_t low = 0, high = N;
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        if (rows[mid].code_point < c)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

const case_row *find_row(uint32_t c) {
    size_t at = lower_bound(k_case_rows, c);
    return at < sizeof k_case_rows / sizeof k_case_rows[0] && k_case_rows[at].code_point == c
               ? &k_case_rows[at]
               : nullptr;
}

// A code point's longer form: its upper-case one first in the table, then its lower-case one.
const uint32_t *long_form(uint32_t c, bool upper) {
    size_t n = sizeof k_long_cases / sizeof k_long_cases[0];
    for (size_t at = lower_bound(k_long_cases, c); at < n && k_long_cases[at].code_point == c; ++at)
        if ((k_long_cases[at].upper != 0) == upper) return k_long_cases[at].points;
    return nullptr;
}

// The code point at s[*i] when a well-formed sequence starts there (the byte itself otherwise,
// flagged), *i moved past it.
uint32_t next_code_point(const char *s, size_t n, size_t *i, bool *well_formed) {
    unsigned char c = static_cast<unsigned char>(s[*i]);
    int extra = c >= 0xF0 && c < 0xF5   ? 3
                : c >= 0xE0 && c < 0xF0 ? 2
                : c >= 0xC2 && c < 0xE0 ? 1
                                        : 0;
    uint32_t v = extra == 0 ? c : static_cast<uint32_t>(c & (0x3Fu >> extra));
    size_t j = *i + 1;
    int e = 0;
    for (; e < extra && j < n && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80; ++e, ++j)
        v = (v << 6) | (static_cast<unsigned char>(s[j]) & 0x3Fu);
    *well_formed = c < 0x80 || (extra != 0 && e == extra);
    *i = *well_formed ? j : *i + 1;
    return *well_formed ? v : c;
}

void add_code_point(luaL_Buffer *b, uint32_t c) {
    if (c < 0x80) {
        luaL_addchar(b, static_cast<char>(c));
    } else if (c < 0x800) {
        luaL_addchar(b, static_cast<char>(0xC0 | (c >> 6)));
        luaL_addchar(b, static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        luaL_addchar(b, static_cast<char>(0xE0 | (c >> 12)));
        luaL_addchar(b, static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        luaL_addchar(b, static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        luaL_addchar(b, static_cast<char>(0xF0 | (c >> 18)));
        luaL_addchar(b, static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        luaL_addchar(b, static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        luaL_addchar(b, static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

bool unicode_is_upper(uint32_t c) {
    const case_row *row = find_row(c);
    return row != nullptr && (row->flags & k_upper_letter) != 0;
}

bool unicode_is_lower(uint32_t c) {
    const case_row *row = find_row(c);
    return row != nullptr && (row->flags & k_lower_letter) != 0;
}

void push_case_mapped(lua_State *L, const char *s, size_t n, bool upper, bool first_only) {
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    size_t i = 0;
    while (i < n) {
        size_t start = i;
        bool well_formed;
        uint32_t c = next_code_point(s, n, &i, &well_formed);
        const case_row *row = well_formed ? find_row(c) : nullptr;
        uint32_t mapped = row == nullptr ? c : upper ? row->upper : row->lower;
        const uint32_t *longer =
            row != nullptr && (row->flags & (upper ? k_long_upper : k_long_lower)) != 0
                ? long_form(c, upper)
                : nullptr;
        if (longer != nullptr) {
            for (int k = 0; k < 3 && longer[k] != 0; ++k) add_code_point(&b, longer[k]);
        } else if (mapped == c) {
            luaL_addlstring(&b, s + start, i - start);  // as written, overlong forms too
        } else {
            add_code_point(&b, mapped);
        }
        if (first_only) {
            luaL_addlstring(&b, s + i, n - i);
            break;
        }
    }
    luaL_pushresult(&b);
}
