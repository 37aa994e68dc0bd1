// page_metadata.h - the page's metadata as one JSON object (internal).
#pragma once

#include "page_html.h"

// Appends {"title":…,"redirect":…,"categories":[…],"languages":[…],"templates":[…],
// "links":[…],"headings":[…]}. 0 when memory ran out.
int append_metadata(wt_buf *out, page_state *state, const page_walk *walk);
