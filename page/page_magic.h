// page_magic.h - the formatting magic words a page shows as text: formatnum, lc, uc, lcfirst and
// ucfirst (internal).
#pragma once

#include "wt_page_contract.h"

// Which formatting word names p[0, n) (any case), or -1.
int formatting_word(const char *p, uint64_t n);
// formatnum's second argument: nothing, NOSEP (no separators) or R (the number read back).
enum class number_style { grouped, no_separators, unformatted };
// Appends what {{word:arg}} shows, as plain text (the caller escapes it). 0 when memory ran out.
int append_formatted(int word, const char *arg, uint64_t n, wt_buf *out,
                     number_style style = number_style::grouped);

// The parts of a number in the form a wiki reads as one: [+-], digits, '.', digits, [eE][+-]digits.
struct number_form {
    bool negative;
    uint64_t digits, digits_end;      // the integer digits
    uint64_t fraction, fraction_end;  // the digits after the point
    bool has_exponent;
    int64_t exponent;  // saturated
    uint64_t end;      // one past the number
};
// Reads a number at p[i]; `sign` allows a leading '+', as a whole argument may have. False when
// none starts there.
bool read_number_form(const char *p, uint64_t n, uint64_t i, bool sign, number_form *f);
