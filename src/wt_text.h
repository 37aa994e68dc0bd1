// wt_text.h - bytes read as text: the whitespace sets (one per reason), trimming and ASCII case
// folding. One home for the core, the page library and the dump (internal; libc-only and
// header-only, so any of them can use it without linking anything).
#pragma once

#include <cstdint>

// --- whitespace ---------------------------------------------------------------------------------
// The core's: every byte 0x20 or below; DEL and bytes 0x80 and above are not.
inline bool is_wiki_space(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }
// What a wiki trims from template names, parameters and values: space, tab, line feed, CR.
inline bool is_trim_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// A title's: those and '_', which a title reads as a space.
inline bool is_title_space(char c) { return is_trim_space(c) || c == '_'; }
// Around the word of a "[[Word:" on one line: space, tab and '_' (a line break ends the word).
inline bool is_link_word_space(char c) { return c == ' ' || c == '\t' || c == '_'; }
// Where the wiki splits a message into words (a regular expression's \s): space, tab, line feed,
// CR, form feed and vertical tab.
inline bool is_message_space(char c) { return is_trim_space(c) || c == '\f' || c == '\v'; }

// Removes bytes of `space` from both ends of p[0, *n) in place.
inline void trim_by(const char **p, uint64_t *n, bool (*space)(char)) {
    while (*n != 0 && space(**p)) ++*p, --*n;
    while (*n != 0 && space((*p)[*n - 1])) --*n;
}

// --- ASCII case
// -----------------------------------------------------------------------------------
inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether a[0, n) and b[0, n) are equal in any ASCII case.
inline bool equal_folded(const char *a, const char *b, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// Whether p[0, length) equals `lower_word` (NUL-terminated, lower case) in any ASCII case.
inline bool equals_word(const char *p, uint64_t length, const char *lower_word) {
    uint64_t i = 0;
    for (; i < length && lower_word[i] != '\0'; ++i)
        if (ascii_lower(p[i]) != lower_word[i]) return false;
    return i == length && lower_word[i] == '\0';
}

// Whether p[0, length) is `lower_word` (NUL-terminated, lower case) written in upper case.
inline bool equals_upper_word(const char *p, uint64_t length, const char *lower_word) {
    uint64_t i = 0;
    for (; i < length && lower_word[i] != '\0'; ++i)
        if (p[i] != ascii_upper(lower_word[i])) return false;
    return i == length && lower_word[i] == '\0';
}
