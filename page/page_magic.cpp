// page_magic.cpp - formatnum groups digits by thousands (or reads them back); the case words change
// ASCII and Latin-1 letters (other scripts are left as written).
#include "page_magic.h"

#include "page_limits.h"
#include "page_set_aside.h"
#include "page_state.h"
#include "wt_page_contract.h"

namespace {

// Carries out formatnum and the case words on one argument. The word is looked up first, and its
// index in the table is the value the formatting switch takes, so the enum and the table must keep
// the same order. Numbers are first split into offsets and then written from them, whole or one by
// one within a text; case changes go letter by letter. Output is appended to the caller's buffer,
// and 0 means that an append failed, perhaps after part of it was written.
enum word { formatnum, lc, uc, lcfirst, ucfirst };
constexpr const char *k_words[] = {"formatnum", "lc", "uc", "lcfirst", "ucfirst"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Records offsets into p and may stop before n; a caller that wants the whole text compares end
// with n. "-12.50e3" gives negative, digits 1 to 3, fraction 4 to 6, exponent 3 and end 8.
bool read_number_form(const char *p, uint64_t n, uint64_t i, bool sign, number_form *f) {
    *f = {};
    f->negative = i < n && p[i] == '-';
    // An accepted '+' is stepped over but not recorded, so none is written back.
    if (i < n && (p[i] == '-' || (sign && p[i] == '+'))) ++i;
    f->digits = i;
    while (i < n && is_digit(p[i])) ++i;
    f->digits_end = i;
    f->fraction = f->fraction_end = i;
    if (i < n && p[i] == '.' && (i > f->digits || (i + 1 < n && is_digit(p[i + 1])))) {
        f->fraction = ++i;
        while (i < n && is_digit(p[i])) ++i;
        f->fraction_end = i;
    }
    // ".5" passes with no integer digits; a sign alone fails here.
    if (f->digits_end == f->digits && f->fraction_end == f->fraction) return false;
    if (i + 1 < n && (p[i] == 'e' || p[i] == 'E')) {
        uint64_t k = i + 1;
        bool minus = p[k] == '-';
        if (p[k] == '-' || p[k] == '+') ++k;
        // An 'e' belongs to the number only with a digit after it or after its sign: "5em" ends at
        // 1 and leaves "em" as text.
        if (k < n && is_digit(p[k])) {
            f->has_exponent = true;
            int64_t value = 0;
            // Once value reaches the limit it stops growing, at most 9999999999, so it cannot
            // overflow; the remaining digits are still passed over to make end right.
            for (; k < n && is_digit(p[k]); ++k)
                if (value < k_largest_exponent) value = value * 10 + (p[k] - '0');
            f->exponent = minus ? -value : value;
            i = k;
        }
    }
    f->end = i;
    return true;
}

namespace {

int append_digits_grouped(const char *p, uint64_t n, bool separators, wt_buf *out) {
    for (uint64_t k = 0; k < n; ++k) {
        // A comma goes before a digit when a multiple of three digits is left: in "1234567" at k =
        // 1 (6 left) and k = 4 (3 left), giving 1,234,567. The test on k keeps "123" from starting
        // with one.
        if (separators && k != 0 && (n - k) % 3 == 0 && !wt_buf_append_char(out, ',')) return 0;
        if (!wt_buf_append_char(out, p[k])) return 0;
    }
    return 1;
}

// One number as the content language writes it: U+2212 for its minus, its integer digits grouped
// by thousands, a scientific form written out.
int append_number(const char *p, const number_form &f, bool separators, wt_buf *out) {
    if (f.negative && !wt_buf_append_str(out, "\xE2\x88\x92")) return 0;
    if (!f.has_exponent) {
        // Without an exponent the digits are copied as written, so zeros at either end stay.
        return append_digits_grouped(p + f.digits, f.digits_end - f.digits, separators, out) &&
               (f.fraction == f.fraction_end ||
                (wt_buf_append_char(out, '.') &&
                 wt_buf_append(out, p + f.fraction, f.fraction_end - f.fraction)));
    }
    // The digits without their point, and where the point goes among them.
    wt_buf all = {};
    bool ok = wt_buf_append(&all, p + f.digits, f.digits_end - f.digits) &&
              wt_buf_append(&all, p + f.fraction, f.fraction_end - f.fraction);
    const char *d = all.data != nullptr ? all.data : "";
    uint64_t first = 0, last = all.length;
    while (first < last && d[first] == '0') ++first;
    while (last > first && d[last - 1] == '0') --last;
    // Counts from the first non-zero digit. "1.5e3" has the digits "15" and point 4; "0.0025e1"
    // has "00025", first 3 and point 1 + 1 - 3 = -1.
    int64_t point =
        static_cast<int64_t>(f.digits_end - f.digits) + f.exponent - static_cast<int64_t>(first);
    // A failure skips the writing but not the release of the buffer, so there is no early return
    // from here on.
    if (!ok) {
    } else if (first == last || point < -k_widest_number) {
        // The bounds here and below also keep the zeros written by the loops further down to a few
        // hundred, however large the exponent.
        ok = wt_buf_append_char(out, '0');
    } else if (point > k_widest_number) {
        ok = wt_buf_append_str(out, "\xE2\x88\x9E");  // past any double: infinity
    } else {
        // Integer digits, with zeros past the last one given; then the fraction.
        wt_buf whole = {};
        uint64_t given = last - first;
        uint64_t integer = point > 0 ? static_cast<uint64_t>(point) : 0;
        // For "1.5e3" two digits are given and four wanted, so two zeros are added: 1,500.
        for (uint64_t k = 0; ok && k < integer; ++k)
            ok = wt_buf_append_char(&whole, k < given ? d[first + k] : '0');
        if (integer == 0) ok = ok && wt_buf_append_char(&whole, '0');
        ok = ok && append_digits_grouped(whole.data, whole.length, separators, out);
        if (ok && given > integer) {
            ok = wt_buf_append_char(out, '.');
            // A negative point is the number of zeros between the decimal point and the first
            // digit: -1 with the digits "25" gives 0.025.
            for (int64_t k = point; ok && k < 0; ++k) ok = wt_buf_append_char(out, '0');
            ok = ok && wt_buf_append(out, d + first + integer, given - integer);
        }
        wt_buf_free(&whole);
    }
    wt_buf_free(&all);
    return ok ? 1 : 0;
}

int append_formatted_numbers(const char *p, uint64_t n, bool separators, wt_buf *out) {
    number_form f;
    // A whole number, or else each number found in the text.
    if (read_number_form(p, n, 0, true, &f) && f.end == n)
        return append_number(p, f, separators, out);
    for (uint64_t i = 0; i < n;) {
        // A cheap first look; read_number_form still decides, and if it refuses, the byte is
        // copied as text.
        bool starts = is_digit(p[i]) || ((p[i] == '-' || p[i] == '.') && i + 1 < n &&
                                         (is_digit(p[i + 1]) || p[i + 1] == '.'));
        if (starts && read_number_form(p, n, i, false, &f)) {
            if (!append_number(p, f, separators, out)) return 0;
            // A number that was read holds at least one digit, so this moves forward. "10000 km"
            // becomes "10,000 km" when grouped.
            i = f.end;
            continue;
        }
        if (!wt_buf_append_char(out, p[i])) return 0;
        ++i;
    }
    return 1;
}

// What {{formatnum:…|R}} gives: the number as a wiki reads it, separators dropped.
int append_unformatted(const char *p, uint64_t n, wt_buf *out) {
    for (uint64_t i = 0; i < n; ++i) {
        if (p[i] == ',') continue;
        // The typographic minus U+2212 is three bytes; the loop's own step adds the third. This
        // undoes what append_number writes for a negative number.
        if (n - i >= 3 && std::memcmp(p + i, "\xE2\x88\x92", 3) == 0) {
            if (!wt_buf_append_char(out, '-')) return 0;
            i += 2;
            continue;
        }
        if (!wt_buf_append_char(out, p[i])) return 0;
    }
    return 1;
}

// The letter at p (ASCII, or a two-byte Latin-1 one) in the other case, written to out.
int append_cased(const char *p, uint64_t n, bool upper, wt_buf *out) {
    char c = p[0];
    if (c >= 'A' && c <= 'Z' && !upper) return wt_buf_append_char(out, ascii_lower(c));
    if (c >= 'a' && c <= 'z' && upper) return wt_buf_append_char(out, ascii_upper(c));
    if (c == '\xC3' && n >= 2) {
        unsigned char b = static_cast<unsigned char>(p[1]);
        // After the byte C3, capitals run from 80 to 9E and small letters from A0 to BE, 20 hex
        // apart: C3 A9 (é) becomes C3 89 (É). The two left out, 97 and B7, are the signs × and ÷.
        bool is_upper = b >= 0x80 && b <= 0x9E && b != 0x97;
        bool is_lower = b >= 0xA0 && b <= 0xBE && b != 0xB7;
        if (upper && is_lower) b = static_cast<unsigned char>(b - 0x20);
        if (!upper && is_upper) b = static_cast<unsigned char>(b + 0x20);
        char pair[2] = {c, static_cast<char>(b)};
        return wt_buf_append(out, pair, 2);
    }
    return wt_buf_append_char(out, c);
}

// Reads the length from the first byte, so n must not be 0. A letter cut off by the end of the
// text is shortened to what is there.
uint64_t letter_length(const char *p, uint64_t n) {
    unsigned char c = static_cast<unsigned char>(p[0]);
    uint64_t k = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return k < n ? k : n;
}

int append_case(const char *p, uint64_t n, bool upper, bool first_only, wt_buf *out) {
    for (uint64_t i = 0; i < n;) {
        uint64_t k = letter_length(p + i, n - i);
        // With first_only the first round has handled the one letter to change, and the rest is
        // copied in one piece.
        if (first_only && i != 0) return wt_buf_append(out, p + i, n - i);
        if (!(k <= 2 ? append_cased(p + i, k, upper, out) : wt_buf_append(out, p + i, k))) return 0;
        i += k;
    }
    return 1;
}

// lc and uc change the text between what the wiki sets aside (<nowiki>…</nowiki>), which stays
// as written.
int append_case_around_set_aside(const char *p, uint64_t n, bool upper, wt_buf *out) {
    // In uc, "a<nowiki>b</nowiki>c" becomes "A<nowiki>b</nowiki>C": each '<' is tried, and 0 means
    // that nothing is set aside there.
    set_aside_scan scan = start_set_aside_scan(p, n);
    uint64_t done = 0;
    for (uint64_t i = 0; i < n; ++i) {
        if (p[i] != '<') continue;
        uint64_t k = set_aside_length(&scan, i);
        if (k == 0) continue;
        if (!append_case(p + done, i - done, upper, false, out) || !wt_buf_append(out, p + i, k))
            return 0;
        done = i + k;
        // One less than done, as the loop adds one.
        i = done - 1;
    }
    // The tail after the last set-aside part, or the whole text when there was none.
    return append_case(p + done, n - done, upper, false, out);
}

}  // namespace

// Gives -1 for another word, for which append_formatted would copy the trimmed argument.
int formatting_word(const char *p, uint64_t n) {
    for (int i = 0; i < static_cast<int>(sizeof k_words / sizeof k_words[0]); ++i)
        if (equals_word(p, n, k_words[i])) return i;
    return -1;
}

int append_formatted(int which, const char *arg, uint64_t n, wt_buf *out, number_style style) {
    while (n != 0 && is_wiki_space(*arg)) ++arg, --n;
    while (n != 0 && is_wiki_space(arg[n - 1])) --n;
    switch (which) {
        case formatnum:
            return style == number_style::unformatted
                       ? append_unformatted(arg, n, out)
                       : append_formatted_numbers(arg, n, style == number_style::grouped, out);
        case lc: return append_case_around_set_aside(arg, n, false, out);
        case uc: return append_case_around_set_aside(arg, n, true, out);
        // These two need no set-aside scan: a text that opens with a tag has '<' first, which has
        // no case, and the rest is copied.
        case lcfirst: return append_case(arg, n, false, true, out);
        case ucfirst: return append_case(arg, n, true, true, out);
        default: return wt_buf_append(out, arg, n);
    }
}
