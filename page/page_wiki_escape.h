// page_wiki_escape.h - text written so that wikitext reads it as it is (internal).
#pragma once

#include "wt_page_contract.h"

// Appends p[0, n) with whatever wikitext would read as markup (a bracket, a list's '*' at a
// line's start, "://", "__", "RFC 1234", "~~~") written as a character reference, as the wiki
// writes page names and {{msgnw:}}'s text. 0 when memory ran out.
int append_wiki_escaped(wt_buf *out, const char *p, uint64_t n);
