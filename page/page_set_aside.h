// page_set_aside.h - the tags whose content the wiki sets aside before a parser function sees
// its arguments (<nowiki>, <pre>, <ref>, <math>, ...): a function that rewrites text leaves them
// whole, or drops them where it reads the text as a name or a string (internal).
#pragma once

#include "wt_page_contract.h"

// Where the set-aside elements of one text are: the next closing tag of each name, found once.
struct set_aside_scan {
    const char *p;
    uint64_t n;
    uint64_t next_close[16];  // per name of the table: the next "</name" at or after a search
    uint64_t searched[16];    // where that search started (UINT64_MAX: not yet)
    uint64_t next_gt;         // the next '>' at or after gt_searched, or n
    uint64_t gt_searched;     // UINT64_MAX: not yet
};
set_aside_scan start_set_aside_scan(const char *p, uint64_t n);
// The length of the set-aside element at p[i] (a '<'), or 0 when none starts there.
uint64_t set_aside_length(set_aside_scan *scan, uint64_t i);
// Appends p[0, n) without its set-aside elements. 0 when memory ran out.
int append_without_set_aside(wt_buf *out, const char *p, uint64_t n);
