// page_text.h - plain-text output: the core's HTML structure as lines, blank lines and list
// prefixes, and character references decoded (internal).
#pragma once

#include "page_html.h"

// Text of the page: written after any blank lines and list prefix it is owed.
int text_append(page_walk *walk, const char *p, uint64_t n);
// A line feed of the HTML: kept inside <pre>, a space elsewhere (between blocks: nothing).
int text_newline(page_walk *walk);
// Owes `breaks` line feeds before the next text (2: a blank line between blocks).
int text_block(page_walk *walk, int breaks);
// A tag of the core's vocabulary (name in lower case), as structure.
int text_tag(page_walk *walk, const char *name, uint64_t length, bool closing);

// The length of the character reference at p (a '&'), or 1 when it is not one.
uint64_t entity_length(const char *p, uint64_t available);
// Appends p[0, n) with its character references decoded to UTF-8.
int append_decoded_entities(wt_buf *out, const char *p, uint64_t n);
