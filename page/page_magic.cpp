// page_magic.cpp - formatnum groups digits by thousands; the case words change ASCII and Latin-1
// letters (other scripts are left as written).
#include "page_magic.h"

#include "page_state.h"
#include "wt_parser_internal.h"

namespace {

enum word { formatnum, lc, uc, lcfirst, ucfirst };
constexpr const char *k_words[] = {"formatnum", "lc", "uc", "lcfirst", "ucfirst"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int append_grouped(const char *p, uint64_t n, wt_buf *out) {
    for (uint64_t i = 0; i < n;) {
        if (!is_digit(p[i])) {
            if (!wt_buf_append_char(out, p[i])) return 0;
            ++i;
            continue;
        }
        uint64_t run = i;
        while (run < n && is_digit(p[run])) ++run;
        // The digits after a decimal point are not grouped.
        bool fraction = i >= 2 && p[i - 1] == '.' && is_digit(p[i - 2]);
        for (uint64_t k = i; k < run; ++k) {
            uint64_t left = run - k;
            if (!fraction && k != i && left % 3 == 0 && !wt_buf_append_char(out, ',')) return 0;
            if (!wt_buf_append_char(out, p[k])) return 0;
        }
        i = run;
    }
    return 1;
}

// The letter at p (ASCII, or a two-byte Latin-1 one) in the other case, written to out.
int append_cased(const char *p, uint64_t n, bool upper, wt_buf *out) {
    char c = p[0];
    if (upper && c >= 'a' && c <= 'z') return wt_buf_append_char(out, static_cast<char>(c - 32));
    if (!upper && c >= 'A' && c <= 'Z') return wt_buf_append_char(out, static_cast<char>(c + 32));
    if (c == '\xC3' && n >= 2) {
        unsigned char b = static_cast<unsigned char>(p[1]);
        bool is_upper = b >= 0x80 && b <= 0x9E && b != 0x97;
        bool is_lower = b >= 0xA0 && b <= 0xBE && b != 0xB7;
        if (upper && is_lower) b = static_cast<unsigned char>(b - 0x20);
        if (!upper && is_upper) b = static_cast<unsigned char>(b + 0x20);
        char pair[2] = {c, static_cast<char>(b)};
        return wt_buf_append(out, pair, 2);
    }
    return wt_buf_append_char(out, c);
}

uint64_t letter_length(const char *p, uint64_t n) {
    unsigned char c = static_cast<unsigned char>(p[0]);
    uint64_t k = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return k < n ? k : n;
}

int append_case(const char *p, uint64_t n, bool upper, bool first_only, wt_buf *out) {
    for (uint64_t i = 0; i < n;) {
        uint64_t k = letter_length(p + i, n - i);
        if (first_only && i != 0) return wt_buf_append(out, p + i, n - i);
        if (!(k <= 2 ? append_cased(p + i, k, upper, out) : wt_buf_append(out, p + i, k))) return 0;
        i += k;
    }
    return 1;
}

}  // namespace

int formatting_word(const char *p, uint64_t n) {
    for (int i = 0; i < static_cast<int>(sizeof k_words / sizeof k_words[0]); ++i)
        if (equals_word(p, n, k_words[i])) return i;
    return -1;
}

int append_formatted(int which, const char *arg, uint64_t n, wt_buf *out) {
    while (n != 0 && is_wiki_space(*arg)) ++arg, --n;
    while (n != 0 && is_wiki_space(arg[n - 1])) --n;
    switch (which) {
        case formatnum: return append_grouped(arg, n, out);
        case lc: return append_case(arg, n, false, false, out);
        case uc: return append_case(arg, n, true, false, out);
        case lcfirst: return append_case(arg, n, false, true, out);
        case ucfirst: return append_case(arg, n, true, true, out);
        default: return wt_buf_append(out, arg, n);
    }
}
