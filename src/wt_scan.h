// wt_scan.h - byte classes and the search for the next member of one (internal).
//
// The renderers and indexes copy long stretches of plain text; skipping them sixteen bytes at a
// time is what makes them run near memory speed. Each class is declared once, as a constant; the
// vector comparisons, the scalar table and the callers' dispatch are all derived from it. SSE2 is
// part of every x86-64 processor, so no run-time dispatch is needed; WebAssembly builds with
// SIMD128 use its equivalents; elsewhere a plain loop does the same.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// A set of bytes: the listed ones, every byte below `below` (unsigned; 0: none), every byte 0x80
// and up when `high`, and `pair_first` when the byte after it is `pair_second` (0: no pair).
struct byte_class {
    char listed[8];
    uint8_t count;
    uint8_t below;
    bool high;
    char pair_first;
    char pair_second;

    constexpr bool holds(unsigned char byte) const {
        if (byte < below || (high && byte >= 0x80)) return true;
        for (int i = 0; i < count; ++i)
            if (static_cast<unsigned char>(listed[i]) == byte) return true;
        return false;
    }
    constexpr bool has_pair() const { return pair_second != 0; }
};

constexpr byte_class listed_bytes(std::initializer_list<char> bytes, uint8_t below = 0,
                                  bool high = false) {
    byte_class set{};
    for (char byte : bytes) set.listed[set.count++] = byte;
    set.below = below;
    set.high = high;
    return set;
}

constexpr byte_class without_byte(byte_class set, char byte) {
    byte_class out = set;
    out.count = 0;
    for (int i = 0; i < set.count; ++i)
        if (set.listed[i] != byte) out.listed[out.count++] = set.listed[i];
    return out;
}

constexpr byte_class with_pair(byte_class set, char first, char second) {
    set.pair_first = first;
    set.pair_second = second;
    return set;
}

// The scalar membership table of a class (its single bytes; the pair is checked apart).
template <byte_class Set>
constexpr std::array<bool, 256> k_class_table = [] {
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[static_cast<size_t>(byte)] = Set.holds(static_cast<unsigned char>(byte));
    return table;
}();

namespace wt_scan_detail {

#if defined(__SSE2__)
using block = __m128i;
inline block load_block(const char *at) {
    return _mm_loadu_si128(reinterpret_cast<const block *>(at));
}
inline block splat(char byte) { return _mm_set1_epi8(byte); }
inline block either(block a, block b) { return _mm_or_si128(a, b); }
inline block both(block a, block b) { return _mm_and_si128(a, b); }
inline block equal(block a, block b) { return _mm_cmpeq_epi8(a, b); }
inline unsigned mask_of(block hits) { return static_cast<unsigned>(_mm_movemask_epi8(hits)); }
// The block moved down one byte, a zero coming in at the top.
inline block next_bytes_of(block chunk) { return _mm_srli_si128(chunk, 1); }

template <byte_class Set>
inline block singles(block chunk) {
    block hits = _mm_setzero_si128();
    if constexpr (Set.below != 0 && Set.high) {
        // As signed bytes, 0x80-0xFF are negative: one comparison finds both ends.
        static_assert(Set.below <= 0x80);
        hits = _mm_cmplt_epi8(chunk, splat(static_cast<char>(Set.below)));
    } else if constexpr (Set.below != 0) {
        // min(c, below - 1) == c exactly when c < below, unsigned.
        hits = equal(_mm_min_epu8(chunk, splat(static_cast<char>(Set.below - 1))), chunk);
    } else if constexpr (Set.high) {
        hits = _mm_cmplt_epi8(chunk, _mm_setzero_si128());
    }
    for (int i = 0; i < Set.count; ++i) hits = either(hits, equal(chunk, splat(Set.listed[i])));
    return hits;
}
#define WT_SCAN_VECTOR 1
#elif defined(__wasm_simd128__)
using block = v128_t;
inline block load_block(const char *at) { return wasm_v128_load(at); }
inline block splat(char byte) { return wasm_i8x16_splat(byte); }
inline block either(block a, block b) { return wasm_v128_or(a, b); }
inline block both(block a, block b) { return wasm_v128_and(a, b); }
inline block equal(block a, block b) { return wasm_i8x16_eq(a, b); }
inline unsigned mask_of(block hits) { return static_cast<unsigned>(wasm_i8x16_bitmask(hits)); }
inline block next_bytes_of(block chunk) {
    return wasm_i8x16_shuffle(chunk, wasm_i8x16_splat(0), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                              14, 15, 16);
}

template <byte_class Set>
inline block singles(block chunk) {
    block hits = wasm_i8x16_splat(0);
    if constexpr (Set.below != 0) hits = wasm_u8x16_lt(chunk, wasm_u8x16_splat(Set.below));
    if constexpr (Set.high) hits = either(hits, wasm_i8x16_lt(chunk, wasm_i8x16_splat(0)));
    for (int i = 0; i < Set.count; ++i) hits = either(hits, equal(chunk, splat(Set.listed[i])));
    return hits;
}
#define WT_SCAN_VECTOR 1
#endif

#if defined(WT_SCAN_VECTOR)
// The members of a block, given the block of the bytes one further on.
template <byte_class Set>
inline unsigned members(block chunk, block next) {
    block hits = singles<Set>(chunk);
    if constexpr (Set.has_pair())
        hits = either(
            hits, both(equal(chunk, splat(Set.pair_first)), equal(next, splat(Set.pair_second))));
    return mask_of(hits);
}
#endif

}  // namespace wt_scan_detail

// Offset of the first member of Set at or after `from`, or `length`.
template <byte_class Set>
inline uint64_t find_first_in(const char *text, uint64_t from, uint64_t length) {
#if defined(WT_SCAN_VECTOR)
    using namespace wt_scan_detail;
    constexpr uint64_t reach = Set.has_pair() ? 17 : 16;  // a pair reads one byte further
    while (from + reach <= length) {
        block chunk = load_block(text + from);
        unsigned mask = members<Set>(chunk, Set.has_pair() ? load_block(text + from + 1) : chunk);
        if (mask != 0) return from + static_cast<uint64_t>(__builtin_ctz(mask));
        from += 16;
    }
    // The last partial block: one load that ends at the slice's end, bytes before `from` masked
    // off; its last byte has no next byte, so the shifted copy brings a zero there.
    if (from < length && length >= 16) {
        block last = load_block(text + length - 16);
        unsigned mask = members<Set>(last, next_bytes_of(last)) >> (16 - (length - from));
        return mask != 0 ? from + static_cast<uint64_t>(__builtin_ctz(mask)) : length;
    }
#endif
    for (; from < length; ++from) {
        if (k_class_table<Set>[static_cast<unsigned char>(text[from])]) return from;
        if (Set.has_pair() && text[from] == Set.pair_first && from + 1 < length &&
            text[from + 1] == Set.pair_second)
            return from;
    }
    return length;
}

// Offset of the first `byte` at or after `from`, or `length`. Closers of links and tags are mostly
// a few bytes ahead: the first 64 bytes are searched inline, the rest by memchr, faster over long
// distances than one block at a time.
inline uint64_t find_byte(const char *text, uint64_t from, uint64_t length, char byte) {
    constexpr uint64_t k_inline_reach = 64;
    uint64_t near_end = length - from > k_inline_reach ? from + k_inline_reach : length;
#if defined(WT_SCAN_VECTOR)
    using namespace wt_scan_detail;
    block wanted = splat(byte);
    for (; from + 16 <= near_end; from += 16) {
        unsigned mask = mask_of(equal(load_block(text + from), wanted));
        if (mask != 0) return from + static_cast<uint64_t>(__builtin_ctz(mask));
    }
#endif
    for (; from < near_end; ++from)
        if (text[from] == byte) return from;
    if (from == length) return length;
    const void *hit = std::memchr(text + from, byte, length - from);
    return hit != nullptr ? static_cast<uint64_t>(static_cast<const char *>(hit) - text) : length;
}

// Copies n bytes, writing `to` for each `from`: a one-byte replacement needs no stop.
inline void copy_replacing(char *out, const char *src, uint64_t n, char from, char to) {
    uint64_t i = 0;
#if defined(WT_SCAN_VECTOR)
    using namespace wt_scan_detail;
    block wanted = splat(from), replacement = splat(to);
    for (; i + 16 <= n; i += 16) {
        block chunk = load_block(src + i);
        block hits = equal(chunk, wanted);
#if defined(__SSE2__)
        chunk = either(_mm_andnot_si128(hits, chunk), both(hits, replacement));
        _mm_storeu_si128(reinterpret_cast<block *>(out + i), chunk);
#else
        chunk = wasm_v128_bitselect(replacement, chunk, hits);
        wasm_v128_store(out + i, chunk);
#endif
    }
#endif
    for (; i < n; ++i) out[i] = src[i] == from ? to : src[i];
}

// Offset of the first byte at or after `from` that equals one of Bytes..., or `length`.
template <char... Bytes>
inline uint64_t find_first_of(const char *text, uint64_t from, uint64_t length) {
    return find_first_in<listed_bytes({Bytes...})>(text, from, length);
}
