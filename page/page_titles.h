// page_titles.h - page titles as the wiki spells them: the canonical form of a link's target, and
// the namespace names a target can start with (internal).
#pragma once

#include "page_state.h"

// Appends the wiki's canonical form of a link target (entities decoded), in its URL form: "%XX"
// decoded (save control bytes), runs of spaces, '_' and no-break spaces one '_', none at the ends
// or around a namespace's colon, a leading ':' gone, and the first letter of the title, and of a
// namespace it starts with, upper-cased. What follows '#' stays as written.
int append_canonical_target(wt_buf *out, const page_config *config, const char *target,
                            uint64_t length);
// Appends the title a canonical target names, as a link's title attribute shows it: '_' read as
// spaces, the fragment left out, HTML-escaped.
int append_title_text(wt_buf *out, const char *canonical, uint64_t length);

// Whether a name (any ASCII case) is the category or the file namespace, built in or in the
// options.
bool is_category_namespace(const page_config *config, const char *name, uint64_t length);
bool is_file_namespace(const page_config *config, const char *name, uint64_t length);
// Whether a name (any ASCII case) is a language edition's prefix, built in or in the options.
bool is_language_code(const page_config *config, const char *name, uint64_t length);
// Whether a name (any ASCII case, spaces as ' ') is one of the site's namespaces.
bool is_known_namespace(const page_config *config, const char *name, uint64_t length);
// Whether a link's target is a namespace's name with no title after it ("Project:",
// "Talk:#s"), which the wiki makes no link of.
bool names_namespace_alone(const page_config *config, const char *target, uint64_t length);
