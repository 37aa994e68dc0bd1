// page_input.h - the input as the later passes want it (internal).
#pragma once

#include "wt_page_contract.h"

// Appends the document without its byte-order mark, with each NUL (the core would stop there) and
// DEL (the placeholders' byte, so no input can forge one) as U+FFFD. A page whose markup arrives
// HTML-escaped as a whole (no '<' anywhere, yet "&lt;ref" or "&lt;!--": what HTML form exports
// produce) has &lt; &gt; &quot; &amp; decoded once. 0 when memory ran out.
int clean_input(const char *text, uint64_t length, wt_buf *out);
// Whether clean_input would change nothing: the document can be read where it is.
bool input_is_clean(const char *text, uint64_t length);
