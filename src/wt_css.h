// wt_css.h - style attribute values as the wiki cleans them (internal).
#pragma once

#include <cstdint>

#include "wt_buffer.h"

// Writes the style value v[0, n) (its blanks already collapsed, its character references already
// decoded) with CSS escapes decoded and comments taken out, the way the wiki's sanitizer
// normalises it before judging it. A value with a control character becomes
// "/* invalid control char */"; one that could run script, fetch anything or move over the page
// (what style_value_is_safe refuses) becomes "/* insecure input */". The result is raw text, to
// be escaped as an attribute value.
void write_clean_style(const char *v, uint64_t n, wt_buf *out);
