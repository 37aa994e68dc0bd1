// wt_scan.h - finding the next byte that can start a rule (internal).
//
// The renderers and indexes copy long stretches of plain text; skipping them sixteen bytes at a
// time is what makes them run near memory speed. SSE2 is part of every x86-64 processor, so no
// run-time dispatch is needed; elsewhere a plain loop does the same.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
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
#endif
    while (from<length &&static_cast<unsigned char>(text[from])> Limit &&
           ((text[from] != Bytes) && ...))
        ++from;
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
#endif
    for (; from < length; ++from) {
        char byte = text[from];
        if (byte == '<' || byte == '>' || byte == '&' || byte == '\'' || (Brackets && byte == '['))
            return from;
        if (byte == 'h' && from + 1 < length && text[from + 1] == 't') return from;
    }
    return length;
}
