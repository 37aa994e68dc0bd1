// wt_name_rows.h - tables of lower-case names read by their first letter (internal).
//
// A table's rows are sorted by the first letter of their names; an index made when the code
// compiles says where each letter's rows start, so a lookup compares a name with the few rows
// of its letter only.
#pragma once

#include <array>
#include <cstdint>

#include "wt_markers.h"
#include "wt_text.h"

// A row that is a name itself; other row types give theirs by a row_name of their own.
constexpr const literal &row_name(const literal &row) { return row; }

// Rows of the letter 'a' + k are at[k] up to, not including, at[k + 1].
struct first_letter_index {
    uint16_t at[27];
};

template <typename Row, uint64_t N>
constexpr bool rows_sorted_by_first_letter(const Row (&rows)[N]) {
    for (uint64_t row = 0; row < N; ++row) {
        char first = row_name(rows[row]).text[0];
        if (first < 'a' || first > 'z') return false;
        if (row != 0 && first < row_name(rows[row - 1]).text[0]) return false;
    }
    return N < UINT16_MAX;
}

template <typename Row, uint64_t N>
constexpr first_letter_index index_by_first_letter(const Row (&rows)[N]) {
    first_letter_index index = {};
    uint64_t row = 0;
    for (int letter = 0; letter <= 26; ++letter) {
        while (row < N && row_name(rows[row]).text[0] - 'a' < letter) ++row;
        index.at[letter] = static_cast<uint16_t>(row);
    }
    return index;
}

// The row named by p[0, n) in any case, or -1.
template <typename Row, uint64_t N>
int find_row_folded(const Row (&rows)[N], const first_letter_index &index, const char *p,
                    uint64_t n) {
    if (n == 0) return -1;
    char first = ascii_lower(p[0]);
    if (first < 'a' || first > 'z') return -1;
    for (uint64_t row = index.at[first - 'a'], to = index.at[first - 'a' + 1]; row < to; ++row) {
        const literal &name = row_name(rows[row]);
        if (name.length != n) continue;
        uint64_t k = 1;
        while (k < n && ascii_lower(p[k]) == name.text[k]) ++k;
        if (k == n) return static_cast<int>(row);
    }
    return -1;
}

// The first row whose name p[0, available) starts with, in any case, or -1.
template <typename Row, uint64_t N>
int find_row_prefix_folded(const Row (&rows)[N], const first_letter_index &index, const char *p,
                           uint64_t available) {
    if (available == 0) return -1;
    char first = ascii_lower(p[0]);
    if (first < 'a' || first > 'z') return -1;
    for (uint64_t row = index.at[first - 'a'], to = index.at[first - 'a' + 1]; row < to; ++row) {
        const literal &name = row_name(rows[row]);
        if (name.length > available) continue;
        uint64_t k = 1;
        while (k < name.length && ascii_lower(p[k]) == name.text[k]) ++k;
        if (k == name.length) return static_cast<int>(row);
    }
    return -1;
}

// For each byte, the rows whose names start with it in either case, one bit per row: a search
// for the names in a text tries only those at each byte.
template <typename Row, uint64_t N>
constexpr std::array<uint64_t, 256> rows_by_first_byte(const Row (&rows)[N]) {
    static_assert(N <= 64, "one bit per row");
    std::array<uint64_t, 256> table{};
    for (uint64_t row = 0; row < N; ++row) {
        auto first = static_cast<unsigned char>(row_name(rows[row]).text[0]);
        table[first] |= uint64_t{1} << row;
        if (first >= 'a' && first <= 'z') table[first - 'a' + 'A'] |= uint64_t{1} << row;
    }
    return table;
}
