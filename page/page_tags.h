// page_tags.h - the scan's tags, comments and behaviour switches (internal).
#pragma once

#include "page_limits.h"
#include "page_state.h"
#include "wt_page_contract.h"

struct tag_memo {
    closer_memo closing[k_paired_tag_kinds];  // per tag of the table: the next "</name"
    closer_memo gt;                           // the next '>'
    // The ref being scanned: its content [ref_content_start, ref_content_end), where no ref,
    // table or list starts.
    uint64_t ref_content_start, ref_content_end;
    // Refs a #tag built, whose content holds refs of its own: per level, innermost last, where
    // its content ends and its index among the refs (level 0: the outermost ref's).
    uint64_t made_ends[k_deepest_made_refs];
    uint64_t made_refs[k_deepest_made_refs];
    bool made[k_deepest_made_refs];
    int made_depth;
    bool made_paired;        // page_state::made is filled
    uint64_t media_end;      // where the gallery or image map being scanned ends (0: none)
    uint64_t converted_end;  // where the <langconvert> being scanned ends (0: none)
};
// A '<' at pos: a comment, an extension tag or a tag whose content stays. Returns the bytes to
// skip (the whole construct when its content is not scanned), or 1.
uint64_t scan_angle(page_state *state, tag_memo *memo, uint64_t pos);
// A "__" at pos: a behaviour switch is removed. Returns the bytes consumed (at least 1).
uint64_t scan_switch(page_state *state, uint64_t pos);
// What a '<' at pos starts for the template splitter: `skip` bytes that hold nothing it splits (a
// comment, a whole tag whose content is not wikitext such as nowiki or math, or the opening tag of
// a reference) and, for a tag whose content is wikitext of its own (a reference), `closing`: where
// its closing tag starts. {0, 0} for anything else.
struct tag_extent {
    uint64_t skip;
    uint64_t closing;
};
tag_extent read_tag_extent(page_state *state, tag_memo *memo, uint64_t pos);
// The value of attribute `name` (lower-case) in a tag's attribute text src[from, to), unquoted,
// or an empty slice.
page_slice tag_attribute(const char *src, uint64_t from, uint64_t to, const char *name);
