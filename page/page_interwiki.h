// page_interwiki.h - links to other wikis: the prefixes a page's site knows and where they lead
// (internal).
#pragma once

#include "page_state.h"

// Where an interwiki prefix leads: a URL pattern ("$1" stands for the title), or a language code
// whose Wikipedia it is.
struct interwiki_site {
    const char *pattern;
    uint64_t pattern_length;
    const char *language;  // set instead of the pattern for a language code
    uint64_t language_length;
};

// Whether `name` (any ASCII case) is an interwiki prefix: the options' own first, then the
// built-in map, then the language codes.
bool find_interwiki(const page_config *config, const char *name, uint64_t length,
                    interwiki_site *site);
// Appends the href of `title` (its URL form, '_' for spaces; '#' starts a fragment) on the site.
int append_interwiki_href(wt_buf *out, const interwiki_site &site, const char *title,
                          uint64_t length);

// A link target that names a page of another wiki: its prefix as written and its title.
struct interwiki_link {
    interwiki_site site;
    const char *prefix;
    uint64_t prefix_length;
    const char *title;  // URL form, '_' for spaces
    uint64_t title_length;
};

// Whether a link's target (entities decoded, URL form) starts with an interwiki prefix that is
// not one of the site's namespaces (a namespace wins, as on the wiki).
bool read_interwiki_target(const page_config *config, const char *target, uint64_t length,
                           interwiki_link *link);
// Appends `<a href="…" class="extiw" title="prefix:Title">`.
int append_interwiki_open(wt_buf *out, const interwiki_link &link);
