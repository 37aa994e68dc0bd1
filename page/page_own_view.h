// page_own_view.h - a page as it shows itself, before its templates expand: its <noinclude> and
// <onlyinclude> tags gone (their content stays), its <includeonly> parts gone whole (internal).
#pragma once

#include "wt_page_contract.h"

// Appends p[0, n) so. Comments and the content of <nowiki>, <pre> and the code tags stay as they
// are; a stray </includeonly> is text, as on the wiki; an <includeonly> never closed runs to the
// end. Linear. 0 when memory ran out.
int append_own_view(const char *p, uint64_t n, wt_buf *out);

// Where a tag whose content is no wikitext (<nowiki>, <pre>, the code tags) opening at p[i] ends,
// past its closing tag; 0 when none opens there, or it closes itself or never closes. One memo
// (zeroed) per text keeps the searches over it linear.
struct verbatim_memo {
    bool no_close[5];  // per tag: no closing tag is left
    bool gt_known;
    uint64_t next_gt;  // the last '>' found
};
uint64_t verbatim_end(const char *p, uint64_t n, uint64_t i, verbatim_memo *memo);
