// wt_scan.h - finding the next byte that can start a rule (internal).
//
// The renderers and indexes copy long stretches of plain text; skipping them sixteen bytes at a
// time is what makes them run near memory speed. SSE2 is part of every x86-64 processor, so no
// run-time dispatch is needed; WebAssembly builds with SIMD128 use its equivalents; elsewhere a
// plain loop does the same.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// Offset of the first byte at or after `from` that equals one of Bytes..., or `length`.
template <char... Bytes>
inline uint64_t find_first_of(const char *text, uint64_t from, uint64_t length) {
#if defined(__SSE2__)
    auto hits_at = [](const char *at) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        __m128i hits = _mm_setzero_si128();
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Bytes)))), ...);
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    };
    while (from + 16 <= length) {
        unsigned mask = hits_at(text + from);
        if (mask != 0) return from + static_cast<uint64_t>(__builtin_ctz(mask));
        from += 16;
    }
    // The last partial block: one load that ends at the slice's end, bytes before `from` masked
    // off.
    if (from < length && length >= 16) {
        unsigned mask = hits_at(text + length - 16) >> (16 - (length - from));
        return mask != 0 ? from + static_cast<uint64_t>(__builtin_ctz(mask)) : length;
    }
#elif defined(__wasm_simd128__)
    auto hits_at = [](const char *at) {
        v128_t chunk = wasm_v128_load(at);
        v128_t hits = wasm_i8x16_splat(0);
        ((hits = wasm_v128_or(hits, wasm_i8x16_eq(chunk, wasm_i8x16_splat(Bytes)))), ...);
        return static_cast<unsigned>(wasm_i8x16_bitmask(hits));
    };
    while (from + 16 <= length) {
        unsigned mask = hits_at(text + from);
        if (mask != 0) return from + static_cast<uint64_t>(__builtin_ctz(mask));
        from += 16;
    }
    if (from < length && length >= 16) {
        unsigned mask = hits_at(text + length - 16) >> (16 - (length - from));
        return mask != 0 ? from + static_cast<uint64_t>(__builtin_ctz(mask)) : length;
    }
#endif
    while (from < length && ((text[from] != Bytes) && ...)) ++from;
    return from;
}

// Offset of the first byte at or after `from` whose unsigned value is `Limit` or less, or that
// equals one of Bytes..., or `length`.
template <unsigned char Limit, char... Bytes>
inline uint64_t find_first_at_most_or_of(const char *text, uint64_t from, uint64_t length) {
#if defined(__SSE2__)
    while (from + 16 <= length) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from));
        // min(c, Limit) == c exactly when c <= Limit, unsigned.
        __m128i hits =
            _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(static_cast<char>(Limit))), chunk);
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Bytes)))), ...);
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return from + static_cast<uint64_t>(__builtin_ctz(mask));
        from += 16;
    }
#elif defined(__wasm_simd128__)
    while (from + 16 <= length) {
        v128_t chunk = wasm_v128_load(text + from);
        v128_t hits = wasm_u8x16_le(chunk, wasm_u8x16_splat(Limit));
        ((hits = wasm_v128_or(hits, wasm_i8x16_eq(chunk, wasm_i8x16_splat(Bytes)))), ...);
        auto mask = static_cast<unsigned>(wasm_i8x16_bitmask(hits));
        if (mask != 0) return from + static_cast<uint64_t>(__builtin_ctz(mask));
        from += 16;
    }
#endif
    while (from<length &&static_cast<unsigned char>(text[from])> Limit &&
           ((text[from] != Bytes) && ...))
        ++from;
    return from;
}

// Offset of the first byte at or after `from` that is not printable ASCII (below 0x20, or 0x80 and
// up), or that equals one of Bytes..., or `length`.
template <char... Bytes>
inline uint64_t find_first_unprintable_or_of(const char *text, uint64_t from, uint64_t length) {
#if defined(__SSE2__)
    while (from + 16 <= length) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from));
        // As signed bytes, 0x80-0xFF are negative: one comparison finds both ends of the range.
        __m128i hits = _mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20));
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Bytes)))), ...);
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return from + static_cast<uint64_t>(__builtin_ctz(mask));
        from += 16;
    }
#endif
    while (from < length) {
        auto byte = static_cast<unsigned char>(text[from]);
        if (byte < 0x20 || byte >= 0x80 || ((text[from] == Bytes) || ...)) break;
        ++from;
    }
    return from;
}

// Offset of the first byte at or after `from` that can start an inline rule: one of < > & ' [, or
// an 'h' followed by 't' (a bare URL's "http"). Stopping only at "ht" rather than at every 'h'
// keeps ordinary words in one run; the caller checks the rest of the scheme.
// Without Brackets, '[' is not looked for: once a slice is known to hold no closing bracket ahead,
// a '[' can start nothing and is plain text.
template <bool Brackets>
inline uint64_t find_inline_rule_start(const char *text, uint64_t from, uint64_t length) {
#if defined(__SSE2__)
    // hits(c0, c1): the rule bytes of c0, and each 'h' of c0 whose next byte (in c1) is 't'.
    auto hits = [](__m128i c0, __m128i c1) {
        __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c0, _mm_set1_epi8('<')),
                                                  _mm_cmpeq_epi8(c0, _mm_set1_epi8('>'))),
                                     _mm_or_si128(_mm_cmpeq_epi8(c0, _mm_set1_epi8('&')),
                                                  _mm_cmpeq_epi8(c0, _mm_set1_epi8('\''))));
        if (Brackets) found = _mm_or_si128(found, _mm_cmpeq_epi8(c0, _mm_set1_epi8('[')));
        found = _mm_or_si128(found, _mm_and_si128(_mm_cmpeq_epi8(c0, _mm_set1_epi8('h')),
                                                  _mm_cmpeq_epi8(c1, _mm_set1_epi8('t'))));
        return static_cast<unsigned>(_mm_movemask_epi8(found));
    };
    while (from + 17 <= length) {  // the second load reads one byte further
        unsigned mask = hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from + 1)));
        if (mask != 0) return from + static_cast<uint64_t>(__builtin_ctz(mask));
        from += 16;
    }
    // The rest: one block that ends at the slice's end; its last byte has no next byte, so the
    // shifted copy brings a zero there.
    if (from < length && length >= 16) {
        __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + length - 16));
        unsigned mask = hits(last, _mm_srli_si128(last, 1)) >> (16 - (length - from));
        return mask != 0 ? from + static_cast<uint64_t>(__builtin_ctz(mask)) : length;
    }
#elif defined(__wasm_simd128__)
    auto hits = [](v128_t c0, v128_t c1) {
        v128_t found = wasm_v128_or(wasm_v128_or(wasm_i8x16_eq(c0, wasm_i8x16_splat('<')),
                                                 wasm_i8x16_eq(c0, wasm_i8x16_splat('>'))),
                                    wasm_v128_or(wasm_i8x16_eq(c0, wasm_i8x16_splat('&')),
                                                 wasm_i8x16_eq(c0, wasm_i8x16_splat('\''))));
        if (Brackets) found = wasm_v128_or(found, wasm_i8x16_eq(c0, wasm_i8x16_splat('[')));
        found = wasm_v128_or(found, wasm_v128_and(wasm_i8x16_eq(c0, wasm_i8x16_splat('h')),
                                                  wasm_i8x16_eq(c1, wasm_i8x16_splat('t'))));
        return static_cast<unsigned>(wasm_i8x16_bitmask(found));
    };
    while (from + 17 <= length) {
        unsigned mask = hits(wasm_v128_load(text + from), wasm_v128_load(text + from + 1));
        if (mask != 0) return from + static_cast<uint64_t>(__builtin_ctz(mask));
        from += 16;
    }
    if (from < length && length >= 16) {
        v128_t last = wasm_v128_load(text + length - 16);
        v128_t next = wasm_i8x16_shuffle(last, wasm_i8x16_splat(0), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                         11, 12, 13, 14, 15, 16);
        unsigned mask = hits(last, next) >> (16 - (length - from));
        return mask != 0 ? from + static_cast<uint64_t>(__builtin_ctz(mask)) : length;
    }
#endif
    for (; from < length; ++from) {
        char byte = text[from];
        if (byte == '<' || byte == '>' || byte == '&' || byte == '\'' || (Brackets && byte == '['))
            return from;
        if (byte == 'h' && from + 1 < length && text[from + 1] == 't') return from;
    }
    return length;
}
