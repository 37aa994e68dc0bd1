// page_render.h - the page pipeline: input clean-up, preprocessing into wikitext the core renders
// with placeholders, the core's worker, then the pass that substitutes the placeholders (internal).
#pragma once

#include "page_options.h"
#include "wtpage.h"

// The whole rendering of one page; null only when memory ran out.
wtpage_result *render_page(const char *text, uint64_t length, const page_config *config);
