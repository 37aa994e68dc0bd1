// page_heading_ids.h - the id a heading gets on the wiki: from the text it shows (internal).
#pragma once

#include "wt_page_contract.h"

// Appends the anchor of a heading whose rendered HTML is html[0, n): its tags left out, its
// character references decoded, runs of spaces and '_' one separator. 0 when memory ran out.
int append_heading_anchor(const char *html, uint64_t n, wt_buf *out);
