// wt_markers.h - markers named once with their lengths, and the searches for them (internal).
//
// Everything works on slices: a pointer into the caller's document and a byte count, never copied
// and never NUL-terminated. Nothing here reads outside the slice it is given.
#pragma once

#include <cstdint>
#include <cstring>

#include "wt_scan.h"

// A marker or name with its length known at compile time.
struct literal {
    const char *text;
    uint64_t length;
};
#define WT_LITERAL(s) \
    literal { s, sizeof(s) - 1 }

constexpr literal k_comment_open = WT_LITERAL("<!--");
constexpr literal k_comment_close = WT_LITERAL("-->");
constexpr literal k_nowiki_open = WT_LITERAL("<nowiki>");
constexpr literal k_nowiki_close = WT_LITERAL("</nowiki>");
constexpr literal k_link_open = WT_LITERAL("[[");
constexpr literal k_link_close = WT_LITERAL("]]");

// Whether p, with `available` bytes, starts with `prefix`. Markers are a few bytes long: an
// inline loop beats a call to memcmp.
inline bool starts_with(const char *p, uint64_t available, literal prefix) {
    if (available < prefix.length) return false;
    for (uint64_t i = 0; i < prefix.length; ++i)
        if (p[i] != prefix.text[i]) return false;
    return true;
}

// The offset of the first `marker` that lies wholly inside [from, length), or `length` when there
// is none. The search looks for the marker's last byte ('>' or ']' here), which runs of openers
// such as
// "<!--<!--" do not hold, so clean and hostile stretches alike cost next to nothing.
inline uint64_t find_marker(const char *text, uint64_t from, uint64_t length, literal marker) {
    uint64_t last = marker.length - 1;
    for (uint64_t pos = from + last; pos < length;) {
        uint64_t end = find_byte(text, pos, length, marker.text[last]);
        if (end == length) break;
        if (std::memcmp(text + end - last, marker.text, last) == 0) return end - last;
        pos = end + 1;
    }
    return length;
}

// The page library's spelling: the marker and its length apart.
inline uint64_t find_marker(const char *text, uint64_t from, uint64_t length, const char *marker,
                            uint64_t marker_length) {
    return find_marker(text, from, length, literal{marker, marker_length});
}

// Where the next closer of one kind (a byte or a marker) is: "the first one at or after `from` is
// at `at`" (at == the slice length: there is none). A search starting in [from, at] needs no scan,
// so searches from many openers before one distant closer cost one pass in all.
struct closer_memo {
    uint64_t from;
    uint64_t at;
    bool known;
};

// Whether the memo answers a search from `from` (*at: the answer). Searches of their own (a
// closer matched in any case) use it with remember_closer.
inline bool recall_closer(const closer_memo *memo, uint64_t from, uint64_t *at) {
    if (!memo->known || memo->from > from || from > memo->at) return false;
    *at = memo->at;
    return true;
}

// Records that the first closer at or after `from` is at `at`; returns `at`.
inline uint64_t remember_closer(closer_memo *memo, uint64_t from, uint64_t at) {
    memo->from = from;
    memo->at = at;
    memo->known = true;
    return at;
}

inline uint64_t find_closer(const char *text, uint64_t length, closer_memo *memo, uint64_t from,
                            literal closer) {
    uint64_t at;
    if (recall_closer(memo, from, &at)) return at;
    return remember_closer(memo, from, find_marker(text, from, length, closer));
}

// Whether the memo already knows there is no closer at or after `from`.
inline bool closer_known_absent(const closer_memo *memo, uint64_t from, uint64_t length) {
    return memo->known && memo->at == length && memo->from <= from;
}
