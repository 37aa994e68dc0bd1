// page_citations.h - citation templates as short citations (internal).
#pragma once

#include "page_state.h"

// A citation template's short citation (wikitext-free HTML); nothing when it has nothing usable.
int append_citation_html(page_state *state, const replacement &citation, uint8_t base, wt_buf *out);
