// page_scan.h - the scan that finds a page's constructs and marks what the page does not show;
// each construct's rules are its own unit's (page_templates.h, page_links.h, page_tags.h)
// (internal).
#pragma once

#include "page_state.h"

// Scans state->src once; fills the removal marks, replacements, categories, languages, templates
// and redirect. 0 when memory ran out.
int scan_page(page_state *state);
