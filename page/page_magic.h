// page_magic.h - the formatting magic words a page shows as text: formatnum, lc, uc, lcfirst and
// ucfirst (internal).
#pragma once

#include "wt_buffer.h"

// Which formatting word names p[0, n) (any case), or -1.
int formatting_word(const char *p, uint64_t n);
// Appends what {{word:arg}} shows, as plain text (the caller escapes it). 0 when memory ran out.
int append_formatted(int word, const char *arg, uint64_t n, wt_buf *out);
