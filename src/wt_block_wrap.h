// wt_block_wrap.h - paragraphs around the inline content a block-tag line leaves bare in the page
// (internal).
#pragma once

#include <cstdint>

#include "wt_buffer.h"

// Copies `html`, one block-tag line as the renderer wrote it, to `out`, putting each run of inline
// content that stands directly in the page or directly in a <blockquote> in a paragraph, as the
// wiki's repair of its HTML does. A paragraph still open at the line's end, in the page or in the
// quotation innermost there, with nothing open inside it, stays open for the next such line:
// `*wrapper_open` says so, before and after; close_block_wrapper ends it. `open_before` counts the
// elements earlier lines left open around the line; when it is not 0 only a <blockquote> innermost
// among them (`in_quotation`) is known to want paragraphs.
void wrap_bare_inline(const char *html, uint64_t length, int open_before, bool in_quotation,
                      bool *wrapper_open, wt_buf *out);

void close_block_wrapper(bool *wrapper_open, wt_buf *out);

// Marks the element whose opening tag (without attributes) ends just before out[content_start]
// as empty, as the wiki's repair marks a paragraph or a list item that holds only white space.
// Nothing when it holds more.
void mark_if_empty(wt_buf *out, uint64_t content_start);

// Whether an element of this name has no content and no closing tag (<br>, <img>, ...), in any
// case.
bool is_void_element(const char *name, uint64_t length);
