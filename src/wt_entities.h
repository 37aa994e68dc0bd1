// wt_entities.h - character references as the wiki reads them (internal).
#pragma once

#include <cstdint>

#include "wt_buffer.h"

// The code points of the HTML5 named reference `name` (without '&' and ';'): 1 and both points
// (the second 0 when there is one) when it is one, else 0. Time linear in the name's length.
int html5_entity_lookup(const char *name, uint64_t length, uint32_t *first, uint32_t *second);

// The character reference, or the lone '&', at p (a '&'): writes it as the wiki's sanitizer
// does and returns the bytes consumed. A named HTML5 reference becomes numeric references (the
// four that HTML needs stay as named), a numeric one of a valid code point is normalised, and
// anything else writes "&amp;" and consumes the '&' alone, its name then being text.
uint64_t render_wiki_character_reference(const char *p, uint64_t available, wt_buf *out);

// The character reference at p (a '&') as the wiki decodes it: the bytes it takes, its code
// points in *first and *second (0 when it names one); 0 when it is none.
uint64_t read_wiki_character_reference(const char *p, uint64_t available, uint32_t *first,
                                       uint32_t *second);

// The character reference at p (a '&') decoded as the wiki decodes attribute values: its
// characters written as UTF-8 (a numeric one of an invalid code point as U+FFFD), the bytes
// consumed returned; 0 when no reference starts there, its '&' then being text.
uint64_t decode_wiki_character_reference(const char *p, uint64_t available, wt_buf *out);

// The code point as UTF-8; a surrogate or one out of range as U+FFFD.
void append_utf8(wt_buf *out, uint64_t code_point);
