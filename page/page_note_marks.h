// page_note_marks.h - what the expansion tells the notes about the <ref> and <references> tags it
// writes (internal). The wiki evaluates a tag #tag builds after its content (the refs inside it
// first, their markers part of its text), and reads the content of a written <ref> only when its
// note is listed (a ref a template gives there is taken up then). The expansion marks both kinds
// with a control byte after the tag's name, which no page's own tag has there.
#pragma once

#include "page_arrays.h"
#include "wt_page_contract.h"

// After the name of a tag #tag built, opening and closing tags alike ("<ref\x04>", "</ref\x04>").
constexpr char k_made_mark = '\x04';
// A ref inside a written ref's content, as "<ref\x01 attributes/>": \x01 when it had no content
// at all, \x02 when its content was blank, \x03 when it had text (the content itself is never
// shown).
constexpr char k_later_no_content = '\x01';
constexpr char k_later_blank = '\x02';
constexpr char k_later_text = '\x03';

inline bool is_later_mark(char c) { return c >= k_later_no_content && c <= k_later_text; }

// The built refs and lists of p[from, n), in one pass: where each opening tag starts, in order,
// and where its closing tag starts (n when it has none; built tags of a name nest). 0 when memory
// ran out.
struct made_tags {
    page_array<uint64_t> opens, closes;
    uint64_t cursor = 0;  // for made_tag_close, whose lookups move forward
    void release() {
        opens.release();
        closes.release();
    }
};
int pair_made_tags(const char *p, uint64_t n, uint64_t from, made_tags *out);
// Where the closing tag of the built tag opening at `open` starts, or n when it has none (or no
// built tag opens there). Calls move forward.
uint64_t made_tag_close(made_tags *tags, uint64_t open, uint64_t n);
// Rewrites each ref in out[from, end) in the short form of a ref inside a written ref's content.
// 0 when memory ran out.
int shorten_later_refs(wt_buf *out, uint64_t from);
