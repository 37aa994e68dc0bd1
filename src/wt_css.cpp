// wt_css.cpp - style values: CSS escapes and comments undone, then judged.
//
// The escapes and comments go first so that nothing can hide a word from the checks: "u\72l(",
// a line continued inside "url(" and "expres/**/sion" are read as the browser reads them.
#include "wt_css.h"

#include <cstring>

#include "wt_entities.h"
#include "wt_name_rows.h"
#include "wt_parser_internal.h"

namespace {

constexpr literal k_invalid_control = WT_LITERAL("/* invalid control char */");
constexpr literal k_insecure = WT_LITERAL("/* insecure input */");

bool is_css_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    char l = ascii_lower(c);
    if (l >= 'a' && l <= 'f') return l - 'a' + 10;
    return -1;
}

// A character that must stay escaped inside CSS strings: written as "\hex ".
void append_escaped_again(wt_buf *out, char c) {
    static constexpr char k_digits[] = "0123456789abcdef";
    auto byte = static_cast<unsigned char>(c);
    wt_buf_append_char(out, '\\');
    if (byte >= 16) wt_buf_append_char(out, k_digits[byte >> 4]);
    wt_buf_append_char(out, k_digits[byte & 0xF]);
    wt_buf_append_char(out, ' ');
}

bool must_stay_escaped(uint64_t cp) { return cp == '\n' || cp == '"' || cp == '\'' || cp == '\\'; }

// The backslash escapes of v decoded: a line continuation goes, a hexadecimal escape becomes its
// character, any other escaped character stands for itself.
void decode_escapes(const char *v, uint64_t n, wt_buf *out) {
    for (uint64_t i = 0; i < n;) {
        if (v[i] != '\\') {
            wt_buf_append_char(out, v[i++]);
            continue;
        }
        ++i;
        if (i == n) {
            append_escaped_again(out, '\\');
            break;
        }
        if (v[i] == '\n' || v[i] == '\r' || v[i] == '\f') {
            i += v[i] == '\r' && i + 1 < n && v[i + 1] == '\n' ? 2 : 1;
            continue;
        }
        if (hex_value(v[i]) >= 0) {
            uint64_t cp = 0, digits = 0;
            while (i < n && digits < 6 && hex_value(v[i]) >= 0) {
                cp = cp * 16 + static_cast<uint64_t>(hex_value(v[i++]));
                ++digits;
            }
            if (i < n && is_css_space(v[i])) ++i;
            if (must_stay_escaped(cp))
                append_escaped_again(out, static_cast<char>(cp));
            else
                append_utf8(out, cp);
            continue;
        }
        if (must_stay_escaped(static_cast<unsigned char>(v[i])))
            append_escaped_again(out, v[i]);
        else
            wt_buf_append_char(out, v[i]);
        ++i;
    }
}

// Only a comment, with blanks around it: let through as it is, so a message passes.
bool is_single_comment(const char *v, uint64_t n) {
    uint64_t i = 0;
    while (i < n && is_css_space(v[i])) ++i;
    if (n - i < 4 || v[i] != '/' || v[i + 1] != '*') return false;
    i += 2;
    while (i < n && v[i] != '*' && v[i] != '/') ++i;
    if (n - i < 2 || v[i] != '*' || v[i + 1] != '/') return false;
    i += 2;
    while (i < n && is_css_space(v[i])) ++i;
    return i == n;
}

// Every "/* … */" becomes a blank; an unclosed one cuts the value there.
void remove_comments(const char *v, uint64_t n, wt_buf *out) {
    for (uint64_t i = 0; i < n;) {
        if (v[i] == '/' && i + 1 < n && v[i + 1] == '*') {
            uint64_t end = find_marker(v, i + 2, n, "*/", 2);
            if (end >= n) return;
            wt_buf_append_char(out, ' ');
            i = end + 2;
            continue;
        }
        wt_buf_append_char(out, v[i++]);
    }
}

bool has_control_character(const char *v, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(v[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || c == 0x7F)
            return true;
        if (c == 0xEF && i + 2 < n && static_cast<unsigned char>(v[i + 1]) == 0xBF &&
            static_cast<unsigned char>(v[i + 2]) == 0xBD)
            return true;  // U+FFFD: a reference that named no character
    }
    return false;
}

// The wiki's own refusals, blanks allowed before the ':' or '(' ("url (" is url() too).
struct css_word {
    literal word;
    char follows;
};
constexpr css_word k_refused_words[] = {
    {WT_LITERAL("expression"), '\0'},
    {WT_LITERAL("filter"), ':'},
    {WT_LITERAL("accelerator"), ':'},
    {WT_LITERAL("-o-link"), ':'},
    {WT_LITERAL("-o-link-source"), ':'},
    {WT_LITERAL("-o-replace"), ':'},
    {WT_LITERAL("url"), '('},
    {WT_LITERAL("image"), '('},
    {WT_LITERAL("image-set"), '('},
    {WT_LITERAL("attr"), '('},
};

constexpr const literal &row_name(const css_word &row) { return row.word; }
constexpr std::array<uint64_t, 256> k_refused_by_first = rows_by_first_byte(k_refused_words);

bool is_pcre_space(char c) { return is_css_space(c) || c == '\v'; }

bool has_refused_word(const char *v, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        for (uint64_t rows = k_refused_by_first[static_cast<unsigned char>(v[i])]; rows != 0;
             rows &= rows - 1) {
            const css_word &refused = k_refused_words[__builtin_ctzll(rows)];
            const literal &w = refused.word;
            if (w.length > n - i) continue;
            uint64_t k = 1;
            while (k < w.length && ascii_lower(v[i + k]) == w.text[k]) ++k;
            if (k != w.length) continue;
            if (refused.follows == '\0') return true;
            uint64_t j = i + k;
            while (j < n && is_pcre_space(v[j])) ++j;
            if (j < n && v[j] == refused.follows) return true;
        }
    }
    return false;
}

}  // namespace

void write_clean_style(const char *v, uint64_t n, wt_buf *out) {
    // Most values hold neither escapes nor comments: they are judged where they stand.
    wt_buf decoded = {}, clean = {};
    const char *d = n != 0 ? v : "";
    uint64_t d_length = n;
    if (n != 0 && std::memchr(v, '\\', n) != nullptr) {
        decode_escapes(v, n, &decoded);
        d = wt_buf_cstring(&decoded);
        d_length = decoded.length;
    }
    const char *c = d;
    uint64_t c_length = d_length;
    if (find_marker(d, 0, d_length, "/*", 2) < d_length) {
        if (is_single_comment(d, d_length))
            wt_buf_append(&clean, d, d_length);
        else
            remove_comments(d, d_length, &clean);
        c = wt_buf_cstring(&clean);
        c_length = clean.length;
    }
    if (decoded.failed || clean.failed)
        out->failed = 1;
    else if (has_control_character(c, c_length))
        wt_buf_append(out, k_invalid_control.text, k_invalid_control.length);
    else if (has_refused_word(c, c_length) ||
             (!is_single_comment(c, c_length) && !style_value_is_safe(c, c_length)))
        wt_buf_append(out, k_insecure.text, k_insecure.length);
    else
        wt_buf_append(out, c, c_length);
    wt_buf_free(&decoded);
    wt_buf_free(&clean);
}
