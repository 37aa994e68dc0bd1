// page_render.h - the page pipeline: input clean-up, preprocessing into wikitext the core renders
// with placeholders, the core's worker, then the pass that substitutes the placeholders (internal).
#pragma once

#include "page_options.h"
#include "wtpage.h"

#include "wt_page_contract.h"

// The whole rendering of one page; null when it failed, with the WTPAGE_ERROR_* code in *status.
wtpage_result *render_page(const char *text, uint64_t length, const page_config *config,
                           int *status);
// A template's value as plain text appended to `out`, and the internal links it shows appended to
// `links` as the metadata's objects ("{...},{...}"): page_template_json's value_renderer. 0 when
// memory ran out.
int render_value_text(const char *text, uint64_t length, const page_config *config, wt_buf *out,
                      wt_buf *links);
