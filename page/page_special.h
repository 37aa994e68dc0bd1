// page_special.h - special pages by name: the title {{#special:…}} gives for an alias (internal).
#pragma once

#include "wt_page_contract.h"

// Appends the title of the special page `name` names ("RandomPage" gives "Special:Random", a
// subpage after '/' kept), as {{#special:…}} shows it; a name no page has is used as written
// (first letter upper-case), and one no title can hold gives "Special:Badtitle".
int append_special_page_title(const char *name, uint64_t n, wt_buf *out);
