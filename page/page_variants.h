// page_variants.h - the wiki's language variants: which one a <langconvert> tag converts to, and
// HTML converted into it (internal).
#pragma once

#include "wt_page_contract.h"

// The variant a <langconvert> tag whose opening tag's attributes are attributes[0, n) converts
// to: 0 for one that keeps the text as written, more for one with a letter table; -1 when its
// from= and to= name no two variants of one language that converts (the tag then shows its
// error instead).
int langconvert_target(const char *attributes, uint64_t n);
// Appends the error a <langconvert> tag shows when langconvert_target gives -1.
int append_langconvert_error(wt_buf *out);
// Appends html[0, n) with its text converted into `variant`: tags, character references and
// the content of <code>, <pre> and <script> stay as they are. 0 when memory ran out.
int append_converted_html(int variant, const char *html, uint64_t n, wt_buf *out);
