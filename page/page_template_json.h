// page_template_json.h - every template call of a page as JSON (internal).
#pragma once

#include "page_options.h"
#include "wt_page_contract.h"

// Renders a value's wikitext as plain text appended to `text`, and the internal links it shows
// appended to `links` as the metadata's objects ("{...},{...}"); 0 when memory ran out. A value is
// a page of its own: the pipeline that renders pages hands this unit its renderer.
using value_renderer = int (*)(const char *wikitext, uint64_t length, const page_config *config,
                               wt_buf *text, wt_buf *links);

// Appends the calls of the cleaned source src[0, length) as WTPAGE_TEMPLATES_JSON describes, each
// value's text and links from `render_value`. WTPAGE_OK, WTPAGE_ERROR_MEMORY or WTPAGE_ERROR_LIMIT.
int append_templates_json(const char *src, uint64_t length, const page_config *config,
                          value_renderer render_value, wt_buf *out);

// Whether the text output shows p[0, n) exactly as written, so that it need not be rendered.
bool is_plain_text(const char *p, uint64_t n);
