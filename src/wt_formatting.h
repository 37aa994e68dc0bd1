// wt_formatting.h - the formatting elements a scope leaves open, carried into the next scope of
// the run (internal).
//
// The wiki leaves a formatting tag that one paragraph or list item opens unclosed, and its HTML
// repair closes the element where the block ends and opens it again wherever text follows, until
// a closing tag of its name ends it (HTML's list of active formatting elements). Our scopes close
// everything they open; this list is what lets the next scope open the same elements again.
#pragma once

#include <cstdint>

#include "wt_buffer.h"
#include "wt_parser_internal.h"

// As HTML bounds its list, at most this many elements of one name are carried (the earliest
// goes); the scope bounds the rest. (The list itself, carried_formatting, is in
// wt_parser_internal.h, where the list stack holds one.)
constexpr int k_max_carried_of_a_name = 3;

// Replaces `carried` with the formatting elements still open in `scope` (outermost first): bold,
// italics, code and the like, without attributes of note; links, fonts and spans are not carried.
// Call before the scope is closed.
void carry_formatting(const tag_scope *scope, carried_formatting *carried);

// Opens the carried elements again at the start of a new scope: writes their opening tags and
// records them in `scope`, where a closing tag of the text ends them. `carried` is emptied.
void reopen_formatting(carried_formatting *carried, tag_scope *scope, wt_buf *out);

// Writes `text` inside the carried elements, opened before it and closed after, as the repair
// writes text that stands between two blocks; plain when nothing is carried.
void write_inside_formatting(const carried_formatting *carried, const char *text, uint64_t length,
                             wt_buf *out);
