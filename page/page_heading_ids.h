// page_heading_ids.h - the id a heading gets on the wiki: from the text it shows (internal).
#pragma once

#include "wt_page_contract.h"

// Appends the wiki's anchor of text[0, n), as attribute text: runs of white space and '_' are one
// '_', none at the end nor, unless `keep_leading` (a link's fragment), at the start; every other
// byte stays ('&' and quotes too, escaped). 0 when memory ran out.
int append_wiki_anchor(const char *text, uint64_t n, bool keep_leading, wt_buf *out);
// Appends the anchor of a heading whose rendered HTML is html[0, n): its tags left out, its
// character references decoded, then as append_wiki_anchor writes it. 0 when memory ran out.
int append_heading_anchor(const char *html, uint64_t n, wt_buf *out);
