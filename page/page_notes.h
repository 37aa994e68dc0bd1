// page_notes.h - references: the notes numbered, their content rendered, the lists of notes and
// the markers pointing at them (internal).
#pragma once

#include "page_state.h"
#include "wt_page_contract.h"

// Numbers the notes of the shown refs, renders their content and every list's HTML. Runs after
// the scan and before emission.
int prepare_notes(page_state *state);
// A shown ref's marker.
int append_marker_html(const page_state *state, uint64_t ref, wt_buf *out);
// Every id in the HTML of the notes and their markers starts with this.
constexpr literal k_note_id_prefix = WT_LITERAL("cite_");
// Adds the id of every note and of every marker pointing at one to `ids`, once prepare_notes has
// numbered them. 0 when memory ran out.
int add_note_ids(const page_state *state, page_names *ids);
