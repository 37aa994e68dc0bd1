// page_url.h - internal links' addresses: percent-encoding as wikis do, fragments as heading ids,
// and no way out of the link base (internal).
#pragma once

#include "page_state.h"

// Appends the href of an internal link to `target` (the link's target, entities decoded, as the
// core writes it in its URL form: spaces already '_'), HTML-escaped for an attribute.
int append_internal_href(wt_buf *out, const page_config *config, const char *target,
                         uint64_t length);
// Appends a page's title (its URL form, no fragment) percent-encoded as one path under a base:
// a "." or ".." segment never climbs out of it.
int append_page_path(wt_buf *out, const char *title, uint64_t length);
// Appends the heading id a fragment lands on: the anchor of its text.
int append_fragment_anchor(wt_buf *out, const char *fragment, uint64_t length);
// Appends bytes of a URL's path, percent-encoded as wikis do ('/' kept), HTML-escaped.
int append_url_path(wt_buf *out, const char *p, uint64_t n);
