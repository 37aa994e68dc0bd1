// page_own_view.h - a page as it shows itself, before its templates expand: its <noinclude> and
// <onlyinclude> tags gone (their content stays), its <includeonly> parts gone whole (internal).
#pragma once

#include "wt_page_contract.h"

// Appends p[0, n) so. Comments and the content of <nowiki>, <pre> and the code tags stay as they
// are; a stray </includeonly> is text, as on the wiki; an <includeonly> never closed runs to the
// end. Linear. 0 when memory ran out.
int append_own_view(const char *p, uint64_t n, wt_buf *out);
